// What the program leaves in its home, read as the tests read it.
import { readdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';

// Whether a file under `dir` holds `text`, as UTF-8 or UTF-16 (WebKit keeps
// the page's strings either way).
export async function anyFileHolds(dir, text) {
  const needles = [Buffer.from(text, 'utf8'), Buffer.from(text, 'utf16le')];
  for (const entry of await readdir(dir, { withFileTypes: true, recursive: true })) {
    if (!entry.isFile()) continue;
    const bytes = await readFile(join(entry.parentPath ?? entry.path, entry.name)).catch(() => Buffer.alloc(0));
    if (needles.some((needle) => bytes.includes(needle))) return true;
  }
  return false;
}
