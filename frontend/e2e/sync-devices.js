// Devices and remotes for the sync engine's tests: a device is the real
// state store, queries and commands over databases kept in memory (which
// outlive it, so a second device on them is a restart), with a keychain and
// a hand-driven clock; a remote is an object store kept in memory with the
// answers of real S3 servers, and hooks where a test makes it misbehave.
import { Commands } from '../src/commands/index.js';
import { Queries } from '../src/queries/index.js';
import { restoreAndChoose } from '../src/state/boot.js';
import { MultiEventStore } from '../src/state/multi-event-store.js';
import { createPersistence } from '../src/state/persistence.js';
import { KeychainAdapter } from '../src/adapters/keychain.js';
import { Sync } from '../src/commands/sync.js';
import { DEFAULTS, withDefaults } from '../src/adapters/addons/s3.js';

export function memoryDatabases() {
  const databases = new Map();
  // A database whose writes wait for `gate` while it is set.
  const gates = new Map();
  const open = (name) => {
    const table = () => databases.get(name) ?? databases.set(name, new Map()).get(name);
    const later = async (work) => { if (gates.has(name)) await gates.get(name); return work(); };
    return {
      getItem: async (key) => (table().has(key) ? structuredClone(table().get(key)) : null),
      setItem: (key, value) => later(() => { table().set(key, structuredClone(value)); return value; }),
      removeItem: (key) => later(() => { table().delete(key); }),
      clear: (key) => later(() => { table().clear(); }),
      dropInstance: async () => { databases.delete(name); },
      iterate: async (callback) => {
        [...table().entries()].sort(([a], [b]) => (a < b ? -1 : 1)).forEach(([k, v]) => callback(v, k));
      },
    };
  };
  return { databases, gates, open };
}

// Timers that run only when the test moves time on.
// The desktop program's credential store as its bridge object offers it
// (store, read and remove by name), kept in memory in `kept`. While
// `reachable` is false every call fails as it does with no Secret Service.
export function memoryKeyring() {
  const ring = { kept: new Map(), reachable: true };
  const reach = () => {
    if (!ring.reachable) throw Object.assign(new Error('No credential store can be reached.'), { kind: 'unavailable' });
  };
  ring.store = async (name, value) => { reach(); ring.kept.set(name, value); };
  ring.read = async (name) => { reach(); return ring.kept.get(name) ?? null; };
  ring.remove = async (name) => { reach(); ring.kept.delete(name); };
  return ring;
}

export function handClock() {
  let now = 0;
  let next = 1;
  const timers = new Map();
  const clock = {
    setTimeout: (fn, ms) => { timers.set(next, { at: now + ms, fn }); return next++; },
    clearTimeout: (id) => { timers.delete(id); },
    setInterval: (fn, ms) => { timers.set(next, { at: now + ms, fn, every: ms }); return next++; },
    clearInterval: (id) => { timers.delete(id); },
    pending: () => timers.size,
    get now() { return now; },
    // Runs every timer due within `ms`, in time order, letting promises
    // settle between them.
    async advance(ms) {
      const end = now + ms;
      for (;;) {
        await settle();
        const due = [...timers.entries()].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
        if (!due) break;
        const [id, t] = due;
        now = t.at;
        if (t.every) t.at += t.every; else timers.delete(id);
        t.fn();
      }
      now = end;
      await settle();
    },
  };
  return clock;
}

export async function settle() {
  for (let i = 0; i < 20; i++) await new Promise((resolve) => setImmediate(resolve));
}

let deviceClock = 1700000000000;

// A device: `databases` given again makes a restart of the same device.
// `skew` sets the device's clock off by that many milliseconds.
// `box`, given, seals the device's secrets as the web app does. `fetch` is
// the HTTP client of the hosted service's requests.
export async function device({ databases = memoryDatabases(), remotes, AwsClient, fetch, clock = handClock(), prompt = async () => null, doc, win, skew = 0, box = null } = {}) {
  const state = new MultiEventStore({
    persistence: createPersistence({ open: databases.open, now: () => deviceClock++ + skew, onChange: () => { state.revision.value++; } }),
  });
  const queries = new Queries(state);
  const commands = new Commands(state, queries);
  const keychain = new KeychainAdapter({ prompt, open: databases.open, ...(box ? { box } : {}) });
  const sync = new Sync({ state, queries, commands, keychain, remotes, AwsClient, fetch, clock, now: () => deviceClock, doc, win, box });
  const reading = await restoreAndChoose({ state, queries, commands });
  // `me` is the identity the device reads; a test moves it on a join.
  const out = { databases, state, queries, commands, keychain, sync, clock };
  out.me = queries.allIdentities().find((i) => i.id === reading.value);
  out.note = (body) => commands.addNote(out.me, { ref: 'john.1.1', body });
  out.bodies = () => queries.notesForChapter(out.me, 'john.1').map((n) => n.body).sort();
  // Frees the core's copy of the state; a program that makes thousands of
  // devices runs out of the core's memory without it.
  out.close = () => state.core.delete();
  return out;
}

function refused(status, code) {
  return Object.assign(new Error(`${status} ${code}`), { status });
}

// One bucket's object kept in memory, answering as S3 does. Every request
// is logged as [method, condition]; `faults` holds functions that, given
// the request, may throw or answer in the store's place, used once each.
export function memoryBucket() {
  const bucket = {
    text: null,
    etag: null,
    version: 0,
    log: [],
    faults: [],
    ignoresConditions: false,
    showsNoEtag: false,
    write(text) {
      bucket.text = text;
      bucket.etag = `"${++bucket.version}"`;
    },
  };
  const fault = async (request) => {
    const f = bucket.faults.shift();
    return f ? f(request) : undefined;
  };
  class Remote {
    static REQUIRES = 'A bucket, an access key id and a secret access key are required.';
    constructor(options, addon) { this.data = withDefaults(addon.data); }
    validate(data) { return Boolean(data?.bucket && data?.accessKeyId && data?.secretAccessKey); }
    portableData() { return Object.fromEntries(Object.entries(this.data).filter(([k, v]) => v !== DEFAULTS[k])); }
    async get(identity, decrypt, tag) {
      bucket.log.push(['GET', tag ?? null]);
      const faked = await fault({ method: 'GET', tag });
      if (faked) return faked;
      if (bucket.text === null) throw refused(404, 'NoSuchKey');
      const etag = bucket.showsNoEtag ? undefined : bucket.etag;
      if (tag && tag === bucket.etag && !bucket.ignoresConditions) return { status: 304, body: '', etag: tag };
      return { status: 200, body: await decrypt(bucket.text), etag };
    }
    async save(log, encrypt, headers = {}) {
      const condition = headers['if-match'] ? `if-match ${headers['if-match']}` : headers['if-none-match'] ? 'if-none-match *' : null;
      bucket.log.push(['PUT', condition]);
      const faked = await fault({ method: 'PUT', headers, log });
      if (faked) return faked;
      if (!bucket.ignoresConditions) {
        if (headers['if-none-match'] && bucket.text !== null) throw refused(412, 'PreconditionFailed');
        if (headers['if-match'] && bucket.text === null) throw refused(404, 'NoSuchKey');
        if (headers['if-match'] && headers['if-match'] !== bucket.etag) throw refused(412, 'PreconditionFailed');
      }
      bucket.write(await encrypt(log));
      return { etag: bucket.showsNoEtag ? undefined : bucket.etag };
    }
  }
  bucket.remotes = { s3: Remote };
  bucket.requests = () => bucket.log.map(([method, condition]) => (condition ? `${method} ${condition}` : method));
  return bucket;
}

export const SETTINGS = { bucket: 'notes', region: 'us-east-1', accessKeyId: 'AKIDTEST', secretAccessKey: 'test-secret' };
