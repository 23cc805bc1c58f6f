// The install check: whether a manifest read from `url` may be recorded as
// an installed addon. Answers { id, data } or throws the reader's message.
import { core } from '../core.js';

export const TYPES = ['translation', 'lexicon', 'strongs'];

export function installable(manifest, url) {
  return JSON.parse(core.installable(JSON.stringify(manifest ?? null), String(url ?? '')));
}
