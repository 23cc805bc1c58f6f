// Share links: one study carried whole in an address's fragment. The core
// encodes and decodes the payload (raw DEFLATE, base64url, every limit);
// this module says where it goes in an address.
import { loadCore } from '../core.js';

const TAG = 's1.';
// The decoder's own limit, checked here first so that a huge pasted text
// never crosses into the core.
const MAX_ENCODED = 2097152;

// The payload for a shared study (as storyToShare answers it), "s1." first.
export async function encodeStory(shared) {
  return (await loadCore()).encodeStory(JSON.stringify(shared));
}

// The shared study a payload carries, or null for anything that is not
// exactly a valid one. Never fails.
export async function decodeStory(encoded) {
  if (typeof encoded !== 'string' || encoded.length > TAG.length + MAX_ENCODED) return null;
  try {
    // A shared link is followed as the page starts, perhaps before the core is there.
    return JSON.parse((await loadCore()).decodeStory(encoded));
  } catch {
    return null;
  }
}

// The share link: the base address, "#story=" and the payload.
export const shareUrl = (base, payload) => `${base}#story=${payload}`;

// Everything after the first "story=" in a fragment or any text, or null.
export function shareFromHash(text) {
  const s = String(text ?? '');
  const at = s.indexOf('story=');
  return at < 0 ? null : s.slice(at + 'story='.length);
}
