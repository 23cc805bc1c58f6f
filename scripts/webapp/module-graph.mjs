// The static module graph of a page's entry module: every module that the
// browser must fetch before the entry can run, found by parsing each
// module's import and export-from declarations (never dynamic import()).
// The build lists them as modulepreload links, so the browser asks for the
// whole graph at once instead of one level of imports at a time.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join, posix } from 'node:path';

// Debian's node-acorn, found through NODE_PATH as the Emscripten build
// finds it.
const { parse } = createRequire(import.meta.url)('acorn');

// The import map's "imports" (bare specifier to address) of a page's text,
// or an empty map when it has none.
export function importMapOf(page) {
  const match = page.match(/<script type="importmap">([\s\S]*?)<\/script>/);
  return match ? JSON.parse(match[1]).imports ?? {} : {};
}

// The specifiers of a module's static imports and re-exports, in the order
// written.
export function staticSpecifiers(code) {
  const program = parse(code, { ecmaVersion: 'latest', sourceType: 'module' });
  return program.body
    .filter((node) => ['ImportDeclaration', 'ExportNamedDeclaration', 'ExportAllDeclaration'].includes(node.type))
    .filter((node) => node.source)
    .map((node) => node.source.value);
}

// Where `specifier`, imported by the module at `from` (a path under the
// root, forward slashes), lies under the root: bare specifiers through the
// import map, relative ones against `from`.
function resolve(specifier, from, imports) {
  const mapped = imports[specifier]
    ?? Object.entries(imports).filter(([key]) => key.endsWith('/') && specifier.startsWith(key))
      .map(([key, target]) => target + specifier.slice(key.length))[0];
  if (mapped !== undefined) return posix.normalize(mapped);
  if (!/^\.\.?\//.test(specifier)) throw new Error(`${from} imports ${specifier}, which the import map does not name`);
  return posix.join(posix.dirname(from), specifier);
}

// Every module reachable from `entry` by static imports, as paths under
// `root`, in the order first reached (breadth first), the entry left out.
// A module that cannot be read or parsed fails the build with its path.
export function staticGraph(root, entry, imports) {
  const seen = new Set([posix.normalize(entry)]);
  const order = [];
  const queue = [...seen];
  while (queue.length) {
    const path = queue.shift();
    let specifiers;
    try {
      specifiers = staticSpecifiers(readFileSync(join(root, path), 'utf8'));
    } catch (error) {
      throw new Error(`${path}: ${error.message}`);
    }
    for (const specifier of specifiers) {
      const target = resolve(specifier, path, imports);
      if (seen.has(target)) continue;
      seen.add(target);
      order.push(target);
      queue.push(target);
    }
  }
  return order;
}
