// The search benchmark: on the built KJV, in one run, our engine natively
// (tovanel-bench) and in WebAssembly (Node) beside MiniSearch configured with
// BM25+ at the same k, b and d: index build time, snapshot size (raw and
// gzipped) and load time, and query latency (median and 95th percentile over
// the fixed mixed set in core/search/testdata/bench-queries.txt).
// Usage: node scripts/bench-search.mjs   (after bash scripts/build.sh)
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { gzipSync, gunzipSync } from 'node:zlib';
import MiniSearch from 'minisearch';

import { createEngine } from '../frontend/src/search/engine.js';
import { plainText, tokenize } from '../frontend/src/search/text.js';

const root = new URL('../', import.meta.url);
const kjv = new URL('frontend/bible/kjv/', root);
const manifest = JSON.parse(readFileSync(new URL('addon.json', kjv), 'utf8'));
const books = manifest.books.map((b) => ({
  id: b.id,
  name: b.name,
  aliases: b.aliases,
  chapters: JSON.parse(gunzipSync(readFileSync(new URL(`${b.id}.jsonz`, kjv)))).chapters,
}));
const queries = readFileSync(new URL('core/search/testdata/bench-queries.txt', root), 'utf8')
  .split('\n')
  .filter((l) => l && !l.startsWith('#'))
  .map((l) => (l.endsWith('|') ? `${l.slice(0, -1)} ` : l));

const median = (xs) => quantile(xs, 0.5);
function quantile(xs, q) {
  const s = [...xs].sort((a, b) => a - b);
  const i = (s.length - 1) * q;
  const lo = Math.floor(i);
  return s[lo] + (s[Math.ceil(i)] - s[lo]) * (i - lo);
}
// Median time of `rounds` runs of fn, in ms, after one warm-up run.
function time(fn, rounds) {
  fn();
  const runs = [];
  for (let i = 0; i < rounds; i++) {
    const t = performance.now();
    fn();
    runs.push(performance.now() - t);
  }
  return median(runs);
}
// Per-query time (the median of its runs), then median and p95 over the set.
function latencies(search) {
  const each = queries.map((q) => time(() => search(q), 30));
  return { median: median(each), p95: quantile(each, 0.95) };
}

// Our engine in WebAssembly.
const wasm = {};
// One engine for each measure: index() replaces the engine's index, so the
// heap stays the size of one index through the runs.
const engine = createEngine();
wasm.build = time(() => engine.index('kjv', books, null), 5);
const snapshot = engine.snapshot();
wasm.raw = Buffer.byteLength(snapshot);
wasm.gz = gzipSync(snapshot, { level: 9 }).length;
const loader = createEngine();
wasm.load = time(() => {
  if (!loader.index('kjv', books, snapshot)) throw new Error('the saved index was not used');
}, 5);
Object.assign(wasm, latencies((q) => engine.search(q)));

// MiniSearch over the same documents: one field of plain verse text.
const docs = [];
for (const b of books) {
  b.chapters.forEach((items) => {
    for (const item of items) if (item.v) docs.push({ id: docs.length, t: plainText(item.html) });
  });
}
const msOptions = {
  fields: ['t'],
  searchOptions: { bm25: { k: 1.2, b: 0.7, d: 0.5 } },
};
const mini = {};
mini.build = time(() => new MiniSearch(msOptions).addAll(docs), 3);
const ms = new MiniSearch(msOptions);
ms.addAll(docs);
const msJson = JSON.stringify(ms);
mini.raw = Buffer.byteLength(msJson);
mini.gz = gzipSync(msJson, { level: 9 }).length;
mini.load = time(() => MiniSearch.loadJSON(msJson, msOptions), 3);
Object.assign(
  mini,
  latencies((q) => {
    // Words AND-ed, the last one a prefix while typed, typos at 0.2.
    const typing = !q.endsWith(' ');
    const words = tokenize(q.replaceAll('"', ' ')).map((t) => t.w);
    let hits = ms.search(words.join(' '), {
      combineWith: 'AND',
      prefix: (term, i, terms) => typing && i === terms.length - 1,
      fuzzy: (term) => (term.length >= 4 ? 0.2 : false),
    });
    if (hits.length === 0) hits = ms.search(words.join(' '), { fuzzy: 0.2 });
    return hits.slice(0, 20);
  }),
);

// Our engine natively, through the core's benchmark program.
const bench = new URL('build/native/core/tovanel-bench', root);
const out = JSON.parse(
  execFileSync(bench.pathname, ['--benchmark_filter=^Search', '--benchmark_format=json'], {
    env: { ...process.env, TOVANEL_BIBLE_DIR: new URL('frontend/bible', root).pathname },
    maxBuffer: 1 << 26,
  }),
);
const byName = Object.fromEntries(out.benchmarks.map((b) => [b.name.replace(/\/iterations:\d+$/, ''), b]));
const ms_ = (b) => (b.time_unit === 'ms' ? b.real_time : b.time_unit === 'us' ? b.real_time / 1e3 : b.real_time / 1e6);
const native = {
  build: ms_(byName.SearchBuild),
  load: ms_(byName.SearchLoad),
  raw: wasm.raw,
  gz: wasm.gz,
  ...(() => {
    const each = queries.map((q) => ms_(byName[`SearchQuery/${q}`]));
    return { median: median(each), p95: quantile(each, 0.95) };
  })(),
};

const row = (label, f) => `| ${label} | ${f(native)} | ${f(wasm)} | ${f(mini)} |`;
const msf = (x) => `${x.toFixed(x < 10 ? 2 : 0)} ms`;
const mb = (x) => `${(x / 1e6).toFixed(2)} MB`;
console.log(`KJV: ${docs.length} verses, ${queries.length} queries\n`);
console.log('| | native | wasm (Node) | MiniSearch (Node) |');
console.log('|---|---|---|---|');
console.log(row('index build', (r) => msf(r.build)));
console.log(row('snapshot raw', (r) => mb(r.raw)));
console.log(row('snapshot gzip', (r) => mb(r.gz)));
console.log(row('snapshot load', (r) => msf(r.load)));
console.log(row('query median', (r) => msf(r.median)));
console.log(row('query p95', (r) => msf(r.p95)));
console.log(`\nwasm vs MiniSearch: build ${(mini.build / wasm.build).toFixed(1)}x faster, ` +
  `p95 ${(mini.p95 / wasm.p95).toFixed(1)}x lower, gzip snapshot ${(mini.gz / wasm.gz).toFixed(1)}x smaller`);
