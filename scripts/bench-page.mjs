// What the page benchmarks share: a browser on the real page (the e2e
// harness's), the core's query time counted in the page, a CPU profile of
// one action summed by function, and the median and 95th percentile.
import { cpus, loadavg } from 'node:os';

import { inApp, openBrowser, waitForBoot } from '../frontend/e2e/harness.js';

export const WIDE = { width: 1440, height: 900 };

// The q-quantile of `xs`, interpolated between the two nearest.
export function quantile(xs, q) {
  const s = [...xs].sort((a, b) => a - b);
  const i = (s.length - 1) * q;
  const lo = Math.floor(i);
  return s[lo] + (s[Math.ceil(i)] - s[lo]) * (i - lo);
}

// "p50 12.3 ms, p95 45.6 ms".
export const spread = (xs) => `p50 ${quantile(xs, 0.5).toFixed(1)} ms, p95 ${quantile(xs, 0.95).toFixed(1)} ms`;

// The machine's load, printed with every figure: a loaded machine slows them.
export const load = () => `load average ${loadavg().map((x) => x.toFixed(2)).join(' ')} on ${cpus().length} cores`;

// A browser at 1440x900 with the page booted at `address`; answers
// { browser, page }.
export async function openPage(address) {
  const browser = await openBrowser({ viewport: WIDE });
  const page = await browser.newPage(address);
  await waitForBoot(page);
  return { browser, page };
}

// Counts, in the page, the time spent in each of the core's queries:
// window.queryTime() answers { name: ms } since the last call and starts
// again. Wraps the page's one Queries object, so the views' calls count.
export async function countQueries(page) {
  await inApp(page, ({ queries }) => {
    let spent = {};
    for (const name of Object.getOwnPropertyNames(Object.getPrototypeOf(queries))) {
      const real = queries[name];
      if (name === 'constructor' || typeof real !== 'function') continue;
      queries[name] = function timed(...args) {
        const t = performance.now();
        try { return real.apply(this, args); } finally { spent[name] = (spent[name] ?? 0) + performance.now() - t; }
      };
    }
    window.queryTime = () => { const out = spent; spent = {}; return out; };
  });
}

// Counts the page's layouts and style recalculations (Chromium's own
// counters): answers a function that answers { layouts, styles } since its
// last call.
export async function layoutCounter(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const read = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    const of = (name) => metrics.find((m) => m.name === name)?.value ?? 0;
    return { layouts: of('LayoutCount'), styles: of('RecalcStyleCount') };
  };
  let last = await read();
  return async () => {
    const now = await read();
    const since = { layouts: now.layouts - last.layouts, styles: now.styles - last.styles };
    last = now;
    return since;
  };
}

// Runs `act` under the V8 sampling profiler; answers the `top` functions by
// their own time, as [label, ms], idle time left out.
export async function profile(page, act, top = 12) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
  await cdp.send('Profiler.start');
  await act();
  const { profile: p } = await cdp.send('Profiler.stop');
  await cdp.detach();
  const byNode = new Map(p.nodes.map((n) => [n.id, n]));
  const self = new Map();
  p.samples.forEach((id, i) => {
    const { functionName, url, lineNumber } = byNode.get(id).callFrame;
    if (functionName === '(idle)') return;
    const file = url.replace(/^.*\/frontend\//, '');
    const label = file ? `${functionName || '(anonymous)'} ${file}:${lineNumber + 1}` : functionName;
    self.set(label, (self.get(label) ?? 0) + (p.timeDeltas[i] ?? 0) / 1000);
  });
  return [...self].sort((a, b) => b[1] - a[1]).slice(0, top);
}

// Runs `act` under a Chromium performance trace; answers the `top` kinds of
// work on the page's main thread by their total time, as [label, ms]; the label counts them. Kinds
// nest (a Layout inside a FunctionCall counts in both).
export async function trace(page, act, top = 10) {
  const cdp = await page.context().newCDPSession(page);
  const events = [];
  cdp.on('Tracing.dataCollected', ({ value }) => events.push(...value));
  const done = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
  await cdp.send('Tracing.start', { transferMode: 'ReportEvents', categories: 'devtools.timeline' });
  await act();
  await cdp.send('Tracing.end');
  await done;
  await cdp.detach();
  const main = new Set(events.filter((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain').map((e) => `${e.pid}:${e.tid}`));
  const total = new Map();
  for (const e of events) {
    if (e.ph !== 'X' || !main.has(`${e.pid}:${e.tid}`) || !e.dur) continue;
    const [ms, times] = total.get(e.name) ?? [0, 0];
    total.set(e.name, [ms + e.dur / 1000, times + 1]);
  }
  return [...total].map(([name, [ms, times]]) => [`${name} (${times}x)`, ms]).sort((a, b) => b[1] - a[1]).slice(0, top);
}

// Prints a profile's lines under `title`.
export function printProfile(title, lines) {
  console.log(title);
  for (const [label, ms] of lines) console.log(`  ${ms.toFixed(1).padStart(7)} ms  ${label}`);
}
