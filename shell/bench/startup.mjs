// Start-up time of the desktop program beside its floor, a bare web view
// (bare-view) showing a paragraph where the program shows its chapter. Each
// round launches the bare view, then the program on a fresh home (a first
// start, which fills its storage) and again on that home (a later start).
// The pixel watcher (paint-watch) reads the screen every 30 ms and times,
// from the launch, the first painted page and the first frame with text in
// the area under the bar: the chapter, not the bar alone.
//
//   node shell/bench/startup.mjs [rounds] [other builds of tovanel...]
//   (with no display it starts an Xvfb of its own; not under xvfb-run,
//   whose server resets when its last window closes and then refuses the
//   next launch)
//
// Other builds named on the command line are timed in the same rounds, so
// that a change is weighed against the same load. Prints each launch, the
// load average beside each round, and the medians. Figures from a loaded
// machine swing; compare medians of one run, not single launches.
import { loadavg } from 'node:os';
import { fileURLToPath } from 'node:url';

import { openDisplay, PROGRAM, startProgram, withHome } from '../tests/display.js';

const built = (name) => fileURLToPath(new URL(`../../build/native/shell/${name}`, import.meta.url));
const WATCH = built('paint-watch');
const BARE = built('bare-view');
// The window opens at the display's corner, 1100 x 800; the text area is
// everything under the bar.
const TEXT_AREA = ['0', '100', '1100', '700'];

const rounds = Number(process.argv[2] ?? 5);
const programs = [PROGRAM, ...process.argv.slice(3)];
const screen = await openDisplay();

// Launches `program` under the watcher with `home` as its HOME; answers
// { painted, text } in ms.
async function launch(program, home) {
  const run = await startProgram({ display: screen.display, program: WATCH, args: [...TEXT_AREA, '--', program], home });
  const code = await run.exited;
  await run.cleanup();
  if (code !== 0) throw new Error(`${program} showed no text within 60 s: ${run.output.stderr.trim()}`);
  const read = (name) => Number(run.output.stdout.match(new RegExp(`^${name} (\\d+)$`, 'm'))?.[1]);
  return { painted: read('painted'), text: read('text') };
}

// Launch times by what was launched: the floor, then each program's first
// and later start.
const kinds = new Map([['bare web view (floor)', []]]);
for (const program of programs) {
  const name = programs.length > 1 ? program : 'tovanel';
  kinds.set(`${name}, first start`, []).set(`${name}, later start`, []);
}
const show = ({ painted, text }) => `painted ${painted} ms, text ${text} ms`;
try {
  for (let i = 0; i < rounds; i++) {
    const times = [await withHome((home) => launch(BARE, home))];
    for (const program of programs) {
      times.push(...await withHome(async (home) => [await launch(program, home), await launch(program, home)]));
    }
    [...kinds.values()].forEach((list, k) => list.push(times[k]));
    console.log(`round ${i + 1} (load ${loadavg()[0].toFixed(2)}): ${[...kinds.keys()].map((kind, k) => `${kind} ${show(times[k])}`).join('; ')}`);
  }
} finally {
  await screen.stop();
}

const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];
const [floorList] = kinds.values();
const floor = median(floorList.map((r) => r.text));
console.log(`medians of ${rounds} rounds (load now ${loadavg()[0].toFixed(2)}), launch to: painted, chapter text, chapter text over the floor`);
for (const [kind, list] of kinds) {
  const text = median(list.map((r) => r.text));
  console.log(`  ${kind}: ${median(list.map((r) => r.painted))} ms, ${text} ms, ${text - floor} ms`);
}
