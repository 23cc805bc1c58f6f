// Copies the page's outside libraries and fonts from node_modules into the
// deployment root (frontend/vendor/, frontend/fonts/). The page loads them
// through the import map in index.html; nothing is bundled.
import { cpSync, mkdirSync, rmSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const modules = join(root, 'node_modules');
const frontend = join(root, 'frontend');

const copies = [
  ['preact/dist/preact.mjs', 'vendor/preact.mjs'],
  ['preact/hooks/dist/hooks.mjs', 'vendor/preact-hooks.mjs'],
  ['preact/LICENSE', 'vendor/preact.LICENSE'],
  ['@preact/signals-core/dist/signals-core.mjs', 'vendor/signals-core.mjs'],
  ['@preact/signals/dist/signals.mjs', 'vendor/signals.mjs'],
  ['@preact/signals/LICENSE', 'vendor/signals.LICENSE'],
  ['htm/dist/htm.mjs', 'vendor/htm.mjs'],
  ['htm/LICENSE', 'vendor/htm.LICENSE'],
  ['aws4fetch/dist/aws4fetch.esm.mjs', 'vendor/aws4fetch.mjs'],
  ['aws4fetch/LICENSE', 'vendor/aws4fetch.LICENSE'],
  // The upright is variable in weight and optical size; the italic is 400.
  ['@fontsource-variable/newsreader/files/newsreader-latin-opsz-normal.woff2', 'fonts/newsreader-latin.woff2'],
  ['@fontsource/newsreader/files/newsreader-latin-400-italic.woff2', 'fonts/newsreader-italic-latin.woff2'],
  ['@fontsource/newsreader/LICENSE', 'fonts/newsreader.LICENSE'],
];

for (const dir of ['vendor', 'fonts']) {
  rmSync(join(frontend, dir), { recursive: true, force: true });
  mkdirSync(join(frontend, dir), { recursive: true });
}
for (const [from, to] of copies) {
  cpSync(join(modules, from), join(frontend, to));
}
