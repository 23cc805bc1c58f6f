// Times the log's heavy paths through the WebAssembly core, on the same
// logs as the native benchmark (core/state/state_bench.cc):
//   node frontend/src/state/bench.mjs
import { loadCore } from '../core.js';

const core = await loadCore();
const EVENTS = 25000;
const START = 1700000000000;
const ID = '11111111-2222-4333-8444-555555555555';

function makeLog(events, notesAtLeast = 0) {
  const story = `notes-${ID}`;
  const lines = [
    `${START}/identities/${ID}/create/v1 {"name":"My Account","id":"${ID}"}`,
    `${START}/addons/kjv/install/v1 {"url":"bible/kjv/addon.json","type":"translation","name":"King James Version","abbr":"KJV","version":"1"}`,
    `${START}/stories/${story}/create/v1 {"name":"My notes"}`,
  ];
  const notes = Math.max(notesAtLeast, Math.trunc(((events - 3) * 10) / 16));
  const noteId = (i) => `${i.toString(16).padStart(8, '0')}-0000-4000-8000-${String(i).padStart(12, '0')}`;
  for (let i = 0; i < events - 3; i++) {
    const t = START + 1 + i;
    if (i < notes) {
      lines.push(`${t}/notes/${noteId(i)}/create/v1 {"ref":"john.${(i % 50) + 1}.${(i % 30) + 1}","body":"A note of some length, as a reader writes one about this verse.","storyId":"${story}","order":"V${i}"}`);
    } else {
      const j = i - notes;
      lines.push(j % 2
        ? `${t}/notes/${noteId(j >> 1)}/move/v1 {"storyId":"${story}","order":"W${j}"}`
        : `${t}/notes/${noteId(j >> 1)}/update/v1 {"body":"A changed body for this note."}`);
    }
  }
  return lines.join('\n');
}

const decoder = new TextDecoder();
const quiet = { now: () => Date.now(), uuid: () => crypto.randomUUID(), diagnose() {}, changed() {}, put() {}, putRecord() {}, remove() {}, clear() {}, drop() {} };

function held(log) {
  const store = new core.StateCore(quiet);
  store.createDB(ID, '{}');
  store.importRaw(ID, log);
  return store;
}

// Medians of `runs` timings of `fn(setup())`, setup untimed: wall time,
// and this process's CPU time, which a machine busy with other work
// inflates less.
function time(name, setup, fn, runs = 15) {
  const wall = [];
  const cpu = [];
  for (let i = 0; i < runs; i++) {
    const input = setup();
    const c0 = process.cpuUsage();
    const t0 = performance.now();
    fn(input);
    wall.push(performance.now() - t0);
    const c = process.cpuUsage(c0);
    cpu.push((c.user + c.system) / 1000);
    input?.delete?.();
  }
  const median = (list) => list.sort((a, b) => a - b)[runs >> 1].toFixed(1);
  console.log(`${name.padEnd(30)} ${median(wall)} ms wall, ${median(cpu)} ms CPU`);
}

const log = makeLog(EVENTS);
// In key order, as the database hands its pairs back.
const pairs = log.split('\n').map((line) => [line.slice(0, line.indexOf(' ')), line.slice(line.indexOf(' ') + 1)])
  .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
const frame = (s) => `${s.length}:${s}`;

time('restore and fold 25,000', () => new core.StateCore(quiet), (store) => {
  const frames = pairs.map(([k, v]) => frame(k) + frame(v)).join('');
  store.restore(JSON.stringify([[ID, {}, pairs.length]]), frames);
});
const full = held(log);
time('importRaw 25,000 held', () => null, () => full.importRaw(ID, log));
const cut = log.split('\n').slice(0, -1000).join('\n');
time('importRaw 25,000, 1,000 new', () => held(cut), (store) => store.importRaw(ID, log), 7);
// The core's part (the bytes, as the native figure measures) and the
// text the page receives, decoded by the platform.
time('eventsToFile 25,000, bytes', () => null, () => full.eventsToFile(ID));
time('eventsToFile 25,000, text', () => null, () => decoder.decode(full.eventsToFile(ID)));
const tenThousand = held(makeLog(10003, 10000));
time('notesForChapter, 10,000 notes', () => null, () => JSON.parse(decoder.decode(tenThousand.query('notesForChapter', JSON.stringify([ID, 'john.3'])))));
