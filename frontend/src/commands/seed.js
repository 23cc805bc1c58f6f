// The addon a new identity starts with: { manifest, url }.
import { loadCore } from '../core.js';

const core = await loadCore();

export const DEFAULT_ADDON = Object.freeze(JSON.parse(core.defaultAddon()));
