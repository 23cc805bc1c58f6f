// The offline worker's registration, and the reload that brings a new shell
// version into an open page. The worker serves the shell cache first, so a
// page shows a new version only after a reload; once a new worker takes
// control the page reloads, but never over text the reader is typing: then
// the reload waits until no field holds typed text, and the page offers
// "Reload to update" meanwhile.
import { signal } from '@preact/signals-core';

// The worker script beside the start page.
export const WORKER_URL = 'sw.js';
// How often a waiting reload looks again whether the reader is done.
export const RECHECK_MS = 1000;

const TEXT_FIELDS = 'textarea, input:not([type]), input[type="text"], input[type="search"], input[type="email"], '
  + 'input[type="url"], input[type="tel"], input[type="password"], input[type="number"]';

// Whether a field under `root` holds text that a reload would lose: a note
// being written, a query typed, a dialog's field filled in.
export function holdsTypedText(root = document) {
  for (const field of root.querySelectorAll(TEXT_FIELDS)) {
    if (!field.disabled && !field.readOnly && field.value !== '') return true;
  }
  for (const el of root.querySelectorAll('[contenteditable]:not([contenteditable="false"])')) {
    if (el.textContent.trim() !== '') return true;
  }
  return false;
}

// Registers the worker where the platform offers workers (a refusal, as on
// the desktop program's own scheme, is ignored). Answers `offered`, true
// while a new version waits for the reader, and `reload`.
//
// A page that no worker controlled when it started is served by the
// network, so the first worker taking control changes nothing and does not
// reload it; every later change of worker does.
export function registerOfflineWorker({
  container = globalThis.navigator?.serviceWorker, busy = () => holdsTypedText(),
  reload = () => globalThis.location.reload(), timers = globalThis,
} = {}) {
  const offered = signal(false);
  if (!container) return { offered, reload };
  let controlled = !!container.controller;
  let waiting = false;
  const reloadWhenDone = () => {
    if (!busy()) {
      reload();
      return;
    }
    offered.value = true;
    timers.setTimeout(reloadWhenDone, RECHECK_MS);
  };
  container.addEventListener('controllerchange', () => {
    if (!controlled) {
      controlled = true;
    } else if (!waiting) {
      waiting = true;
      reloadWhenDone();
    }
  });
  Promise.resolve().then(() => container.register(WORKER_URL)).catch(() => {});
  return { offered, reload };
}
