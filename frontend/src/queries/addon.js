// The install check: whether a manifest read from `url` may be recorded as
// an installed addon. Answers { id, data } or throws the reader's message.
import { loadCore } from '../core.js';

const core = await loadCore();

export const TYPES = ['translation', 'lexicon', 'strongs'];

export function installable(manifest, url) {
  return JSON.parse(core.installable(JSON.stringify(manifest ?? null), String(url ?? '')));
}
