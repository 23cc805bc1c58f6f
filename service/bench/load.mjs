// The sync service under load, on loopback only, bounded in time and in
// count: signs in simulated devices through the real mail path, then
// measures a 304 read and a 1 MB conditional write, on SQLite (one
// process) and on PostgreSQL (two processes sharing the database), and how
// the cost grows with the number of accounts. Prints figures; asserts
// nothing.
//
//   node service/bench/load.mjs [--store sqlite|postgres|both] [--seconds 8]
//        [--accounts 100] [--devices 1000] [--growth 10000]
import { stat } from 'node:fs/promises';
import { readFile } from 'node:fs/promises';
import { parseArgs } from 'node:util';

import { post, sqliteStore, startMail, startPostgres, startService } from '../tests/harness.js';

const { values: options } = parseArgs({
  options: {
    store: { type: 'string', default: 'both' },
    seconds: { type: 'string', default: '8' },
    accounts: { type: 'string', default: '100' },
    devices: { type: 'string', default: '1000' },
    growth: { type: 'string', default: '10000' },
  },
});
const SECONDS = Math.min(Number(options.seconds), 60);
const ACCOUNTS = Math.min(Number(options.accounts), 1000);
const DEVICES = Math.min(Number(options.devices), 10000);
const GROWTH = Math.min(Number(options.growth), 20000);
const MAX_REQUESTS = 200000; // per phase, whatever the time
const SERVICE_ARGS = ['--client-limit', '100000000', '--address-limit', '1000', '--access-log', 'off',
  '--threads', '8', '--quota', String(4 << 20)];

const MEGABYTE = Buffer.alloc(1 << 20, 'a');
const SMALL = Buffer.alloc(16 << 10, 'b');

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
}

// Runs `request` from `concurrency` workers until the time or the count
// is spent; answers requests per second and latency percentiles (ms).
async function measure(concurrency, request) {
  const latencies = [];
  const statuses = {};
  const end = performance.now() + SECONDS * 1000;
  const started = performance.now();
  await Promise.all(Array.from({ length: concurrency }, async () => {
    while (performance.now() < end && latencies.length < MAX_REQUESTS) {
      const t0 = performance.now();
      const status = await request();
      latencies.push(performance.now() - t0);
      statuses[status] = (statuses[status] ?? 0) + 1;
    }
  }));
  const elapsed = (performance.now() - started) / 1000;
  latencies.sort((a, b) => a - b);
  return {
    rate: latencies.length / elapsed,
    p50: percentile(latencies, 0.5),
    p99: percentile(latencies, 0.99),
    statuses,
  };
}

// Signs in `devices` devices spread over `accounts` accounts, each account
// holding a log of `body`. Answers the devices: { url, token, account }.
async function populate(urls, mail, accounts, devices, body, tag) {
  const tags = new Array(accounts);
  const list = [];
  let next = 0;
  await Promise.all(Array.from({ length: 16 }, async () => {
    for (let a = next++; a < accounts; a = next++) {
      const email = `load-${tag}-${a}@example.org`;
      const per = Math.floor(devices / accounts) + (a < devices % accounts ? 1 : 0);
      for (let d = 0; d < per; d++) {
        const url = urls[(a + d) % urls.length];
        const sent = await post(url, '/v1/signin/codes', { email });
        if (sent.status !== 204) throw new Error(`code: ${sent.status}`);
        const { code } = await mail.take(email);
        const answer = await post(url, '/v1/signin/tokens', { email, code, device: `load ${d}` });
        const { token } = await answer.json();
        list.push({ url, token, account: a });
        if (d === 0) {
          const put = await fetch(`${url}/v1/log`, {
            method: 'PUT', body, headers: { authorization: `Bearer ${token}`, 'if-none-match': '*' },
          });
          tags[a] = put.headers.get('etag');
        }
      }
    }
  }));
  return { devices: list, tags };
}

const pick = (list) => list[Math.floor(Math.random() * list.length)];

async function reads(setup) {
  return measure(64, async () => {
    const device = pick(setup.devices);
    const answer = await fetch(`${device.url}/v1/log`, {
      headers: { authorization: `Bearer ${device.token}`, 'if-none-match': setup.tags[device.account] },
    });
    await answer.arrayBuffer();
    return answer.status;
  });
}

// Conditional writes naming the tag last seen for the account; a 412
// (another device of the account won) refreshes the tag outside the timing.
async function writes(setup, body, concurrency) {
  const stale = [];
  const result = await measure(concurrency, async () => {
    const device = pick(setup.devices);
    const answer = await fetch(`${device.url}/v1/log`, {
      method: 'PUT', body, headers: { authorization: `Bearer ${device.token}`, 'if-match': setup.tags[device.account] },
    });
    await answer.arrayBuffer();
    if (answer.status === 204) setup.tags[device.account] = answer.headers.get('etag');
    else stale.push(device);
    return answer.status;
  });
  for (const device of stale.splice(0)) {
    const answer = await fetch(`${device.url}/v1/log`, { headers: { authorization: `Bearer ${device.token}` } });
    await answer.arrayBuffer();
    setup.tags[device.account] = answer.headers.get('etag');
  }
  return result;
}

async function memory(pid) {
  const status = await readFile(`/proc/${pid}/status`, 'utf8');
  const kb = (name) => Number(status.match(new RegExp(`${name}:\\s+(\\d+)`))[1]);
  return `RSS ${(kb('VmRSS') / 1024).toFixed(0)} MB, peak ${(kb('VmHWM') / 1024).toFixed(0)} MB`;
}

function line(label, r) {
  const statuses = Object.entries(r.statuses).map(([s, n]) => `${s}×${n}`).join(' ');
  console.log(`  ${label.padEnd(34)} ${r.rate.toFixed(0).padStart(6)}/s  p50 ${r.p50.toFixed(1)} ms  p99 ${r.p99.toFixed(1)} ms  (${statuses})`);
}

async function run(name, key, services, mail, size) {
  const urls = services.map((s) => s.url);
  console.log(`\n${name}`);
  let t0 = performance.now();
  const setup = await populate(urls, mail, ACCOUNTS, DEVICES, MEGABYTE, `${key}-main`);
  console.log(`  signed in ${setup.devices.length} devices over ${ACCOUNTS} accounts, 1 MB log each, in ${((performance.now() - t0) / 1000).toFixed(1)} s`);
  line('304 read', await reads(setup));
  line('1 MB conditional write', await writes(setup, MEGABYTE, 16));
  for (const s of services) console.log(`  service ${s.pid}: ${await memory(s.pid)}`);

  // Growth: the same small reads and writes over few and over many accounts.
  for (const accounts of [ACCOUNTS, GROWTH]) {
    t0 = performance.now();
    const grown = await populate(urls, mail, accounts, accounts, SMALL, `${key}-${accounts}`);
    console.log(`  ${accounts} more accounts (16 KB log each) signed in in ${((performance.now() - t0) / 1000).toFixed(1)} s`);
    line(`  304 read over ${accounts}`, await reads(grown));
    line(`  16 KB write over ${accounts}`, await writes(grown, SMALL, 16));
  }
  for (const s of services) console.log(`  service ${s.pid}: ${await memory(s.pid)}`);
  if (size) console.log(`  database: ${await size()}`);
}

const mail = await startMail();
try {
  if (options.store !== 'postgres') {
    const store = await sqliteStore();
    const service = await startService({ store, mail, args: SERVICE_ARGS });
    try {
      await run('SQLite, one process', 'sqlite', [service], mail, async () => {
        const [db, wal] = await Promise.all([stat(store.file), stat(`${store.file}-wal`).catch(() => ({ size: 0 }))]);
        return `${((db.size + wal.size) / 1048576).toFixed(0)} MB`;
      });
    } finally {
      await service.stop();
      await store.remove();
    }
  }
  if (options.store !== 'sqlite') {
    const pg = await startPostgres({ durable: true });
    const args = [...SERVICE_ARGS, '--pg-connections', '8'];
    const services = [await startService({ store: pg, mail, args }), await startService({ store: pg, mail, args })];
    try {
      await run('PostgreSQL, two processes', 'pg', services, mail);
    } finally {
      await Promise.all(services.map((s) => s.stop()));
      await pg.remove();
    }
  }
} finally {
  await mail.stop();
}
