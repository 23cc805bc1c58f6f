// Where the desktop program's start-up goes, in page time: each step from
// the navigation to the start page, read from the page once the app is
// ready. Launched through WebDriver on a fresh home (a first start) and
// again on that home (a later start), several rounds each. The launch to
// the navigation, and to pixels, is what startup.mjs times; this splits
// the rest.
//
//   node shell/bench/steps.mjs [rounds]
//   (with no display it starts an Xvfb of its own)
import { loadavg } from 'node:os';

import { openDisplay, withHome } from '../tests/display.js';
import { driveProgram } from '../tests/webdriver.js';

const rounds = Number(process.argv[2] ?? 5);

// The steps, each a name and how the page finds its time (ms from the
// navigation, or null where the step did not happen). WebKit keeps no
// resource timings for the program's own scheme, so the modules' and the
// core's arrival are not among them.
const STEPS = [
  ['start page in', () => performance.getEntriesByType('navigation')[0].responseEnd],
  ['copy laid out', () => performance.getEntriesByName('last-screen')[0]?.startTime],
  ['first paint', () => performance.getEntriesByName('first-contentful-paint')[0]?.startTime],
  ['app ready', () => performance.getEntriesByName('ready')[0]?.startTime],
  ['first chapter drawn', () => performance.getEntriesByName('first-chapter')[0]?.startTime],
];

// The step times of one launch on `home`.
async function launch(display, home) {
  const session = await driveProgram({ display, home });
  try {
    // The first chapter may be drawn after the app is ready: both are waited for.
    await session.until('the app to be ready with its chapter',
      () => ['ready', 'first-chapter'].every((name) => performance.getEntriesByName(name).length > 0));
    return await session.execute((sources) => sources.map((source) => new Function(`return (${source})()`)() ?? null),
      STEPS.map(([, find]) => find.toString()));
  } finally {
    await session.stop();
  }
}

const screen = await openDisplay();
const starts = { 'first start': [], 'later start': [] };
try {
  for (let i = 0; i < rounds; i++) {
    await withHome(async (home) => {
      starts['first start'].push(await launch(screen.display, home));
      starts['later start'].push(await launch(screen.display, home));
    });
  }
} finally {
  await screen.stop();
}

const median = (values) => {
  const known = values.filter((v) => v !== null).sort((a, b) => a - b);
  return known.length ? `${known[known.length >> 1].toFixed(0)} ms` : 'none';
};
console.log(`medians of ${rounds} rounds (load now ${loadavg()[0].toFixed(2)}), from the navigation:`);
for (const [start, runs] of Object.entries(starts)) {
  console.log(`  ${start}: ${STEPS.map(([name], k) => `${name} ${median(runs.map((r) => r[k]))}`).join(', ')}`);
}
