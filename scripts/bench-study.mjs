// The study benchmark: in headless Chromium over the real page and the built
// KJV, the time from choosing Notes in the bar to the study pane painted with
// a study of 500 notes over 40 books, each with its verse's text; median and
// 95th percentile, and where the time goes: the moments the pane, its rows
// and their verse texts reach the page, the core's queries, and a CPU profile
// and a trace of one more opening.
// Usage: node scripts/bench-study.mjs   (after bash scripts/build.sh;
// RUNS=N sets the number of timed runs, VERBOSE=1 prints each)
import { readFile } from 'node:fs/promises';

import { inApp } from '../frontend/e2e/harness.js';
import { countQueries, load, openPage, printProfile, profile, spread, trace } from './bench-page.mjs';

const NOTES = 500;
const BOOKS = 40;
const RUNS = Number(process.env.RUNS ?? 10);

const { books } = JSON.parse(await readFile(new URL('../frontend/bible/kjv/addon.json', import.meta.url), 'utf8'));
// Note i is on the first verse of book i mod 40, a chapter further on each
// time round, back to the first past the book's last.
const refs = Array.from({ length: NOTES }, (_, i) => {
  const book = books[i % BOOKS];
  return `${book.id}.${(Math.floor(i / BOOKS) % book.chapters) + 1}.1`;
});

const { browser, page } = await openPage('#/kjv/rev/22');
try {
  // Into the default study, the one the Notes button opens.
  await inApp(page, ({ commands, me }, all) => {
    all.forEach((ref, i) => commands.addNote(me, { ref, body: `Note ${i + 1}: a line or two of the reader's own thoughts.` }));
  }, refs);
  await countQueries(page);

  // window.openStudy() resolves, once the pane shows every note with its
  // verse's text, with the moments (ms after the click) at which: the pane,
  // every row, and every verse text reached the page, and the second frame
  // after that ran.
  await page.evaluate((count) => {
    let clickAt = 0;
    document.addEventListener('click', (e) => { clickAt = e.timeStamp; }, true);
    window.openStudy = () => new Promise((resolve) => {
      const at = {};
      const look = () => {
        const t = performance.now();
        if (!at.pane && document.querySelector('.story-pane')) at.pane = t;
        if (!at.rows && document.querySelectorAll('.story-pane .note-row').length === count) at.rows = t;
        if (at.rows && document.querySelectorAll('.story-pane .note-quote').length === count) {
          at.texts = t;
          watch.disconnect();
          requestAnimationFrame(() => requestAnimationFrame(() => {
            at.painted = performance.now();
            resolve(Object.fromEntries(Object.entries(at).map(([k, v]) => [k, v - clickAt])));
          }));
        }
      };
      const watch = new MutationObserver(look);
      watch.observe(document.getElementById('app'), { subtree: true, childList: true, characterData: true });
    });
  }, NOTES);

  const notes = page.locator('.bar [data-notes]');
  const open = async () => {
    const painted = page.evaluate(() => window.openStudy());
    await notes.click();
    return painted;
  };
  const close = async () => {
    await notes.click();
    await page.locator('.story-pane').waitFor({ state: 'detached' });
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  };

  // A first opening loads the 40 books; it is not timed.
  await open();
  const runs = [];
  for (let i = 0; i < RUNS; i++) {
    await close();
    await page.evaluate(() => window.queryTime());
    const at = await open();
    at.queries = await page.evaluate(() => window.queryTime());
    runs.push(at);
    if (process.env.VERBOSE) console.log(JSON.stringify(at));
  }
  await page.screenshot({ path: '/tmp/bench-study.png' });

  const of = (k) => runs.map((r) => r[k]);
  const between = (a, b) => runs.map((r) => r[b] - r[a]);
  const queries = {};
  for (const r of runs) for (const [name, ms] of Object.entries(r.queries)) (queries[name] ??= []).push(ms);
  console.log(`Notes to a painted study of ${NOTES} notes over ${BOOKS} books, KJV, ${RUNS} runs (${load()})`);
  console.log(`  click to painted rows with verse texts: ${spread(of('painted'))}`);
  console.log(`  click to the pane in the page:          ${spread(of('pane'))}`);
  console.log(`  pane to every row in the page:          ${spread(between('pane', 'rows'))}`);
  console.log(`  rows to every verse text in the page:   ${spread(between('rows', 'texts'))}`);
  console.log(`  texts to two frames later:              ${spread(between('texts', 'painted'))}`);
  for (const [name, xs] of Object.entries(queries)) console.log(`  core query ${name} (all calls in a run): ${spread(xs)}`);

  await close();
  printProfile('CPU profile of one more opening, own time by function:', await profile(page, open));
  await close();
  printProfile('Trace of one more opening, main thread, total time by kind (kinds nest):', await trace(page, open));
} finally {
  await browser.close();
}
