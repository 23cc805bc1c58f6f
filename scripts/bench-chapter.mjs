// The chapter benchmark: in headless Chromium over the real page and the
// built KJV, the time from choosing "Next chapter" on Psalm 118 to Psalm 119
// (176 verses, 200 notes on it) painted with its text and its margin cards;
// median and 95th percentile, and where the time goes: the moments the text
// and the cards reach the page, the core's queries, and a CPU profile of one
// more change of chapter and a trace of another; and how many times each
// change laid the page out and recalculated its style.
// Usage: node scripts/bench-chapter.mjs   (after bash scripts/build.sh;
// RUNS=N sets the number of timed runs, VERBOSE=1 prints each)
import { inApp } from '../frontend/e2e/harness.js';
import { countQueries, layoutCounter, load, openPage, printProfile, profile, spread, trace } from './bench-page.mjs';

const NOTES = 200;
const RUNS = Number(process.env.RUNS ?? 15);

const { browser, page } = await openPage('#/kjv/ps/118');
try {
  await inApp(page, ({ commands, me }, count) => {
    for (let i = 0; i < count; i++) {
      commands.addNote(me, { ref: `ps.119.${(i % 176) + 1}`, body: `Note ${i + 1} on this verse: a line or two of the reader's own thoughts.` });
    }
  }, NOTES);
  await countQueries(page);

  // window.nextChapter() resolves, once Psalm 119 is painted with all its
  // cards placed, with the moments (ms after the click) at which: its text
  // reached the page, every card reached the margins, every card had its
  // place, and the second frame after that ran. The cards are looked for as
  // the page changes, so each moment is the first change that shows it.
  await page.evaluate((count) => {
    let clickAt = 0;
    document.addEventListener('click', (e) => { clickAt = e.timeStamp; }, true);
    window.nextChapter = () => new Promise((resolve) => {
      const at = {};
      const look = () => {
        const t = performance.now();
        if (!at.text && document.querySelector('.verse[data-ref="ps.119.176"]')) at.text = t;
        const cards = document.querySelectorAll('.margin [data-note]');
        if (!at.cards && cards.length === count) at.cards = t;
        if (at.cards && !at.placed && [...cards].every((c) => c.style.transform)) {
          at.placed = t;
          watch.disconnect();
          requestAnimationFrame(() => requestAnimationFrame(() => {
            at.painted = performance.now();
            resolve(Object.fromEntries(Object.entries(at).map(([k, v]) => [k, v - clickAt])));
          }));
        }
      };
      const watch = new MutationObserver(look);
      watch.observe(document.getElementById('app'), { subtree: true, childList: true, attributes: true, attributeFilter: ['style'] });
    });
  }, NOTES);

  const back = async () => {
    await page.getByRole('link', { name: 'Previous chapter' }).click();
    await page.locator('.verse[data-ref="ps.118.29"]').waitFor();
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  };
  const next = async () => {
    const painted = page.evaluate(() => window.nextChapter());
    await page.getByRole('link', { name: 'Next chapter' }).click();
    return painted;
  };

  // A first change of chapter fills the caches; it is not timed.
  await next();
  const runs = [];
  const counted = await layoutCounter(page);
  for (let i = 0; i < RUNS; i++) {
    await back();
    await page.evaluate(() => window.queryTime());
    await counted();
    const at = await next();
    Object.assign(at, await counted());
    at.queries = await page.evaluate(() => window.queryTime());
    runs.push(at);
    if (process.env.VERBOSE) console.log(JSON.stringify(at));
  }
  await page.screenshot({ path: '/tmp/bench-chapter.png' });

  const of = (k) => runs.map((r) => r[k]);
  const between = (a, b) => runs.map((r) => r[b] - r[a]);
  const queries = {};
  for (const r of runs) for (const [name, ms] of Object.entries(r.queries)) (queries[name] ??= []).push(ms);
  console.log(`"Next chapter" from KJV Psalm 118 to Psalm 119 with ${NOTES} notes on it, ${RUNS} runs (${load()})`);
  console.log(`  click to painted text and cards: ${spread(of('painted'))}`);
  console.log(`  click to the text in the page:   ${spread(of('text'))}`);
  console.log(`  text to all cards in the page:   ${spread(between('text', 'cards'))}`);
  console.log(`  cards in to cards placed:        ${spread(between('cards', 'placed'))}`);
  console.log(`  placed to two frames later:      ${spread(between('placed', 'painted'))}`);
  const range = (xs) => (Math.min(...xs) === Math.max(...xs) ? `${xs[0]}` : `${Math.min(...xs)} to ${Math.max(...xs)}`);
  console.log(`  layouts per change: ${range(of('layouts'))}; style recalculations per change: ${range(of('styles'))}`);
  for (const [name, xs] of Object.entries(queries)) console.log(`  core query ${name} (all calls in a run): ${spread(xs)}`);

  await back();
  printProfile('CPU profile of one more change of chapter, own time by function:', await profile(page, next));
  await back();
  printProfile('Trace of one more change of chapter, main thread, total time by kind (kinds nest):', await trace(page, next));
} finally {
  await browser.close();
}
