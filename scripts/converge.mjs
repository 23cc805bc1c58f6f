// The convergence simulation: five or more devices of one reader make
// random edits offline (notes added, edited again and again, moved between
// studies, deleted; studies renamed), with clocks that disagree, and sync
// in random interleavings while the remote answers 412s, loses answers
// after a write landed, and devices crash between their read and their
// write. Every run must end, once every device has synced twice more, with
// every device holding the same log and the same folded state, and with
// every event any device wrote still in the log unless a later event of
// its own superseding set replaced it.
//
//   node scripts/converge.mjs [--runs N] [--seed S] [--s3]
//
// --s3 runs against a real S3 server (SeaweedFS) through the fault proxy
// instead of the in-process store.
import { AwsClient } from 'aws4fetch';

import { startFaultProxy } from '../frontend/e2e/fault-proxy.js';
import { startS3 } from '../frontend/e2e/s3-server.js';
import { device, memoryBucket, SETTINGS } from '../frontend/e2e/sync-devices.js';
import { S3Adapter } from '../frontend/src/adapters/addons/s3.js';

const SUPERSEDING = new Set(['stories.rename', 'notes.update', 'notes.move', 'addons.install', 'addons.uninstall']);

// A small, seeded generator (mulberry32).
function random(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  next.int = (n) => Math.floor(next() * n);
  next.pick = (list) => list[next.int(list.length)];
  return next;
}

const CRASH = 'crash between read and write';

// The remote a run uses, with hooks to make it misbehave: `chaos()` makes
// the next requests fail in one of the ways the run exercises.
async function memoryTarget(rand) {
  const bucket = memoryBucket();
  const chaos = () => {
    const kind = rand.int(4);
    if (kind === 0) bucket.faults.push(null, ({ method, log }) => {
      if (method !== 'PUT') return undefined;
      bucket.write(log);
      throw new TypeError('the answer was lost');
    });
    else if (kind === 1) bucket.faults.push(null, ({ method }) => { if (method === 'PUT') throw new Error(CRASH); });
    else if (kind === 2) bucket.faults.push(null, ({ method }) => {
      if (method === 'PUT') throw Object.assign(new Error('412 PreconditionFailed'), { status: 412 });
    });
    else bucket.faults.push(() => new Promise((resolve) => setTimeout(resolve, rand.int(3))).then(() => undefined));
  };
  return { remotes: bucket.remotes, settings: SETTINGS, chaos, calm: () => { bucket.faults.length = 0; } };
}

function s3Target(server, proxy) {
  return async (rand, run) => {
    const chaos = () => {
      const kind = rand.int(3);
      if (kind === 0) proxy.faults.push({ method: 'PUT', lose: true });
      else if (kind === 1) proxy.faults.push({ status: 503 });
      else proxy.faults.push({ method: 'PUT', conditional: true, status: 412, code: 'PreconditionFailed' });
    };
    return {
      remotes: { s3: S3Adapter },
      AwsClient,
      settings: { ...server.settings, endpoint: proxy.endpoint, key: `/converge/${run}.log` },
      chaos,
      calm: () => { proxy.faults.length = 0; },
    };
  };
}

// One seeded run; answers a list of what went wrong (empty when it converged).
export async function runOnce(seed, target = memoryTarget) {
  const rand = random(seed);
  const remote = await target(rand, seed);
  const count = 5 + rand.int(3);
  const written = [];
  const devices = [];
  const made = [];
  const make = async (databases, skew) => {
    const d = await device({ databases, remotes: remote.remotes, AwsClient: remote.AwsClient, skew });
    made.push(d);
    d.skew = skew;
    d.commands.onTrack = (who, event) => written.push(event);
    return d;
  };
  const first = await make(undefined, 0);
  await first.sync.configure(first.me, remote.settings);
  const owner = first.me.id;
  devices.push(first);
  for (let i = 1; i < count; i++) {
    const d = await make(undefined, (rand.int(7) - 3) * 60000);
    d.state.createDB(owner, {});
    await d.sync.configure({ id: owner }, remote.settings);
    devices.push(d);
  }
  for (const d of devices) d.me = d.queries.allIdentities().find((i) => i.id === owner);

  const edit = (d) => {
    const notes = d.queries.notesForChapter(d.me, 'john.1');
    const stories = d.queries.allStories(d.me);
    const kind = rand.int(10);
    if (kind < 3 || notes.length === 0) d.commands.addNote(d.me, { ref: `john.1.${1 + rand.int(5)}`, body: `n${rand.int(1e6)}` });
    else if (kind < 6) d.commands.updateNote(d.me, rand.pick(notes), `edit ${rand.int(1e6)}`);
    else if (kind < 7) d.commands.deleteNote(d.me, rand.pick(notes));
    else if (kind < 8 && stories.length < 3) d.commands.addStory(d.me, { name: `study ${rand.int(100)}` });
    else if (kind < 9) d.commands.renameStory(d.me, rand.pick(stories), `renamed ${rand.int(1e6)}`);
    else d.commands.moveNote(d.me, rand.pick(notes), { storyId: rand.pick(stories).id });
  };
  const syncOf = async (i) => {
    try {
      await devices[i].sync.syncNow(devices[i].me);
    } catch (error) {
      if (error?.message?.includes(CRASH)) {
        const old = devices[i];
        devices[i] = await make(old.databases, old.skew);
        devices[i].me = { id: owner };
      }
    }
  };

  const steps = 20 + rand.int(30);
  for (let step = 0; step < steps; step++) {
    for (const d of devices) if (rand() < 0.3) edit(d);
    if (rand() < 0.4) remote.chaos();
    const syncing = devices.map((_, i) => i).filter(() => rand() < 0.4);
    await Promise.all(syncing.map(syncOf));
  }
  remote.calm();
  for (let round = 0; round < 2; round++) {
    for (let i = 0; i < devices.length; i++) await syncOf(i);
  }

  const problems = [];
  const file = devices[0].queries.eventsToFile(owner);
  // Objects compare field by field: the order their fields were first set
  // in depends on the order events arrived, and nothing reads it.
  const fields = (object) => Object.fromEntries(Object.entries(object).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)));
  const folded = (d) => JSON.stringify(['notes', 'stories', 'addons', 'identities'].map((c) => d.state.findAllWithDeleted(owner, c).map(fields)));
  devices.forEach((d, i) => {
    if (d.queries.eventsToFile(owner) !== file) problems.push(`device ${i} holds another log`);
    if (folded(d) !== folded(devices[0])) problems.push(`device ${i} folds another state`);
  });
  const keys = new Set(file.split('\n').map((l) => l.split(' ')[0]));
  const sets = new Set([...keys].map((k) => k.split('/').slice(1, 4).join('/')));
  for (const e of written) {
    if (keys.has(e.key)) continue;
    const set = `${e.collection}/${e.objectId}/${e.action}`;
    if (SUPERSEDING.has(`${e.collection}.${e.action}`) && sets.has(set)) continue;
    problems.push(`lost ${e.key}`);
  }
  for (const d of made) d.close();
  return problems;
}

async function main() {
  console.warn = () => {};  // the log's diagnostics of skewed clocks
  const args = process.argv.slice(2);
  const option = (name, fallback) => { const at = args.indexOf(name); return at < 0 ? fallback : Number(args[at + 1]); };
  const runs = option('--runs', 100);
  const seed = option('--seed', 1);
  let target = memoryTarget;
  let stop = async () => {};
  if (args.includes('--s3')) {
    const server = await startS3();
    const proxy = await startFaultProxy(server);
    target = s3Target(server, proxy);
    stop = async () => { await proxy.stop(); await server.stop(); };
  }
  let passed = 0;
  const started = Date.now();
  for (let s = seed; s < seed + runs; s++) {
    const problems = await runOnce(s, target);
    if (problems.length) console.log(`seed ${s}: ${problems.slice(0, 5).join('; ')}`);
    else passed++;
  }
  await stop();
  console.log(`${passed} of ${runs} runs converged with nothing lost (${((Date.now() - started) / 1000).toFixed(1)} s)`);
  process.exitCode = passed === runs ? 0 : 1;
}

if (import.meta.url === `file://${process.argv[1]}`) await main();

export { memoryTarget, s3Target };
