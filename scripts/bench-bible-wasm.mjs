// Times parsing the largest book (Psalms) in the WebAssembly core, beside
// the engine's own JSON.parse for scale. Usage:
//   node scripts/bench-bible-wasm.mjs [book.jsonz]   (default: KJV Psalms)
import { readFileSync } from 'node:fs';
import { gunzipSync } from 'node:zlib';

import { loadCore } from '../frontend/src/core.js';

const file = process.argv[2] ?? new URL('../frontend/bible/kjv/ps.jsonz', import.meta.url);
const text = gunzipSync(readFileSync(file)).toString('utf8');
const core = await loadCore();

function time(label, fn, rounds = 30) {
  fn();  // warm up
  const start = performance.now();
  let result;
  for (let i = 0; i < rounds; i++) result = fn();
  const ms = (performance.now() - start) / rounds;
  console.log(`${label}: ${ms.toFixed(2)} ms per parse (${(text.length / 1024).toFixed(0)} KiB text) -> ${result}`);
}

time('wasm core checkBook', () => core.checkBook(text));
time('JSON.parse', () => JSON.parse(text).chapters.length);
