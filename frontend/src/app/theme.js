// The theme on the page: the root's data-theme ("light", "dark", or none to
// follow the system) and the browser's theme colours, kept in step with the
// chosen theme and, while it is "system", with the system's scheme.
import { effect } from '@preact/signals-core';

import { PAGE } from './layout.js';

// Applies `theme` (a signal) to `win`'s document until the answer is called.
export function applyTheme(theme, win) {
  const doc = win.document;
  const darkScheme = win.matchMedia?.('(prefers-color-scheme: dark)');
  function apply() {
    const t = theme.value;
    const root = doc.documentElement;
    if (t === 'system') delete root.dataset.theme;
    else root.dataset.theme = t;
    for (const meta of doc.querySelectorAll('meta[name="theme-color"]')) {
      const scheme = /dark/.test(meta.media) ? 'dark' : 'light';
      meta.content = PAGE[t === 'system' ? scheme : t];
    }
  }
  const dispose = effect(apply);
  const onScheme = () => { if (theme.peek() === 'system') apply(); };
  darkScheme?.addEventListener('change', onScheme);
  return () => {
    dispose();
    darkScheme?.removeEventListener('change', onScheme);
  };
}
