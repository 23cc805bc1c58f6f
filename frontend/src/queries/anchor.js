// Note anchors and order keys, as the core checks and makes them.
import { core } from '../core.js';

// The verse-reference pattern: book, chapter and verse, as in john.1.5.
export const REF = /^[a-z0-9]+\.\d+\.\d+$/;

// The anchor worth keeping, or null for none; throws the reader's message
// for a malformed one.
export function normaliseAnchor(anchor) {
  return JSON.parse(core.normaliseAnchor(JSON.stringify(anchor ?? null)));
}

// An order key strictly between a and b (null for the open ends).
export function between(a, b) {
  return core.between(a ?? null, b ?? null);
}
