// The running build's version, for About: the text between the quotes of the
// offline worker's `VERSION` constant, read from the worker script of this
// deployment (through the worker, the version of the shell that runs).
import { WORKER_URL } from './offline.js';

// Answers the version text, or null when the script cannot be read or
// holds no version.
export async function runningVersion({ fetch = globalThis.fetch } = {}) {
  try {
    const response = await fetch(WORKER_URL);
    if (!response.ok) return null;
    return /\bVERSION = '([^'\n]*)'/.exec(await response.text())?.[1] ?? null;
  } catch {
    return null;
  }
}
