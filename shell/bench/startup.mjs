// Start-up time of the desktop program: from launch to the first
// screenshot in which its window shows the painted application. Runs the
// program a few times on an X display (a private Xvfb when DISPLAY is
// unset) and prints each time and the median.
//
//   node shell/bench/startup.mjs [runs]
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';

import { openDisplay, paintedArea, startProgram } from '../tests/display.js';

const runs = Number(process.argv[2] ?? 5);
const screen = await openDisplay();
const shots = await mkdtemp(join(tmpdir(), 'tovanel-startup-'));
const times = [];
try {
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    const program = await startProgram({ display: screen.display });
    let shown = false;
    while (!shown && performance.now() - start < 30000) {
      const area = await paintedArea(screen.display, join(shots, 'shot.png'));
      shown = area.width === 1100 && area.height === 800 && area.colours > 20;
    }
    const ms = performance.now() - start;
    await program.cleanup();
    if (!shown) throw new Error('the window never showed the application');
    times.push(ms);
    console.log(`run ${i + 1}: ${ms.toFixed(0)} ms`);
  }
} finally {
  await rm(shots, { recursive: true, force: true });
  await screen.stop();
}
times.sort((a, b) => a - b);
console.log(`median time to the first painted page: ${times[Math.floor(times.length / 2)].toFixed(0)} ms ` +
  '(screenshots are taken back to back; each takes some 100 ms, which bounds the resolution)');
