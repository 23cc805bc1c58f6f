// The setup link's codec: one device's bucket settings and passphrase,
// carried in the address's fragment to another device of the same reader.
//   setup=<base64url, unpadded, of the UTF-8 JSON { t, d, k }>
// t is the target kind ('s3'), d the bucket settings another device must be
// told, k the passphrase (empty when not encrypted). What comes out of a
// link is whatever somebody put in it: the decoder caps its size and
// answers null for anything that is not a JSON object with a kind.
export const TAG = 'setup=';
// Far above any real setup (a few hundred characters), far below harm.
export const MAX_ENCODED = 16384;

function toBase64Url(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 8192) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

export function encodeHandoff(payload) {
  return TAG + toBase64Url(new TextEncoder().encode(JSON.stringify(payload)));
}

export function decodeHandoff(hash) {
  const text = String(hash ?? '');
  const at = text.indexOf(TAG);
  if (at < 0) return null;
  const encoded = text.slice(at + TAG.length);
  if (!encoded || encoded.length > MAX_ENCODED || !/^[A-Za-z0-9_-]+$/.test(encoded)) return null;
  try {
    const binary = atob(encoded.replace(/-/g, '+').replace(/_/g, '/'));
    const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
    const payload = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(bytes));
    if (!payload || typeof payload !== 'object' || Array.isArray(payload)) return null;
    return typeof payload.t === 'string' && payload.t ? payload : null;
  } catch {
    return null;
  }
}

// Takes a setup fragment off the address at start-up, without a new history
// entry, and answers it; answers '' and leaves any other fragment alone.
export function takeHandoffFromLocation(location, history) {
  const hash = location.hash ?? '';
  if (!hash.includes(TAG)) return '';
  history.replaceState(history.state, '', location.pathname + location.search);
  return hash;
}
