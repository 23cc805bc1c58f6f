// The addon a new identity starts with: { manifest, url }. Read from the
// core when first asked, so it is asked only once the core has loaded.
import { core } from '../core.js';

let seed = null;
const read = () => (seed ??= Object.freeze(JSON.parse(core.defaultAddon())));

export const DEFAULT_ADDON = Object.freeze({
  get manifest() { return read().manifest; },
  get url() { return read().url; },
});
