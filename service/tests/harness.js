// Real peers for the sync service's tests and the load program: the built
// program `tovanel-sync` on 127.0.0.1, an SMTP server catching its mail
// (Debian's python3-aiosmtpd), and a PostgreSQL 15 of its own in a
// temporary folder (run as the user `postgres` when started as root, as
// PostgreSQL refuses to run as root).
import { execFile, spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { chown, mkdtemp, rm } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const run = promisify(execFile);
const here = dirname(fileURLToPath(import.meta.url));
export const ROOT = join(here, '..', '..');
export const PROGRAM = join(ROOT, 'build', 'native', 'service', 'tovanel-sync');
const PG_BIN = '/usr/lib/postgresql/15/bin';
// aiosmtpd is Debian's, so Debian's Python runs the catcher.
const PYTHON = existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';

export const APP_URL = 'http://127.0.0.1:9/';

// A port free at the moment of asking.
export async function freePort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// Reads a child's output line by line, calling `onLine` for each.
function lines(stream, onLine) {
  let pending = '';
  stream.setEncoding('utf8');
  stream.on('data', (chunk) => {
    pending += chunk;
    let at;
    while ((at = pending.indexOf('\n')) >= 0) {
      onLine(pending.slice(0, at));
      pending = pending.slice(at + 1);
    }
  });
}

function exited(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) resolve();
    else child.once('exit', () => resolve());
  });
}

async function stopChild(child) {
  if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
  await exited(child);
}

// The SMTP catcher. `take(address)` answers the next mail to `address`
// (waiting for it), parsed into { code, link, text }.
export async function startMail() {
  const port = await freePort();
  // Its standard input is held open for as long as this process lives.
  const child = spawn(PYTHON, [join(here, 'smtp_catcher.py'), String(port)], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const queues = new Map();
  const waiters = new Map();
  let ready;
  const started = new Promise((resolve, reject) => {
    ready = resolve;
    child.once('exit', (code) => reject(new Error(`the SMTP catcher exited with ${code}`)));
  });
  lines(child.stdout, (line) => {
    const message = JSON.parse(line);
    if (message.ready) return ready();
    const mail = parseMail(message.data);
    for (const to of message.to) {
      const waiting = waiters.get(to);
      if (waiting?.length) waiting.shift()(mail);
      else queues.set(to, [...(queues.get(to) ?? []), mail]);
    }
  });
  await started;
  return {
    port,
    url: `smtp://127.0.0.1:${port}`,
    take(address) {
      const queued = queues.get(address);
      if (queued?.length) return Promise.resolve(queued.shift());
      return new Promise((resolve) => waiters.set(address, [...(waiters.get(address) ?? []), resolve]));
    },
    // Mails that arrived and were never taken, by address.
    untaken() {
      return [...queues].filter(([, list]) => list.length).map(([to]) => to);
    },
    stop: () => stopChild(child),
  };
}

function parseMail(data) {
  const text = data.replace(/\r\n/g, '\n');
  const body = text.slice(text.indexOf('\n\n') + 2);
  const headers = text.slice(0, text.indexOf('\n\n'));
  return {
    headers,
    text: body,
    code: body.match(/code is (\d{6})\./)?.[1],
    link: body.match(/^(\S+#signin=\S+)$/m)?.[1],
  };
}

// A PostgreSQL server of its own, in a temporary folder, on a free port.
// Tests run it without fsync; the load program asks for `durable` writes,
// as a deployment has them.
export async function startPostgres({ durable = false } = {}) {
  const dir = await mkdtemp(join(tmpdir(), 'tovanel-pg-'));
  const root = process.getuid?.() === 0;
  if (root) {
    const { stdout } = await run('id', ['-u', 'postgres']);
    const { stdout: group } = await run('id', ['-g', 'postgres']);
    await chown(dir, Number(stdout), Number(group));
  }
  const as = (program, args) =>
    root ? run('runuser', ['-u', 'postgres', '--', join(PG_BIN, program), ...args])
      : run(join(PG_BIN, program), args);
  const port = await freePort();
  const data = join(dir, 'data');
  await as('initdb', ['-D', data, '-A', 'trust', '-U', 'tovanel', '--no-sync', '-E', 'UTF8']);
  const start = () => as('pg_ctl', ['-D', data, '-l', join(dir, 'log'), '-w', '-o',
    `-k ${dir} -p ${port} -c listen_addresses=127.0.0.1 -c fsync=${durable ? 'on' : 'off'}`, 'start']);
  await start();
  await as('createdb', ['-h', '127.0.0.1', '-p', String(port), '-U', 'tovanel', 'tovanel']);
  const stop = () => as('pg_ctl', ['-D', data, '-m', 'fast', '-w', 'stop']);
  return {
    conninfo: `host=127.0.0.1 port=${port} user=tovanel dbname=tovanel`,
    start,
    stop,
    async remove() {
      await stop().catch(() => {});
      await rm(dir, { recursive: true, force: true });
    },
  };
}

// Runs the program once with `args` (an operator's command) and answers
// { code, stderr }.
export async function operator(args) {
  try {
    const { stderr } = await run(PROGRAM, args);
    return { code: 0, stderr };
  } catch (error) {
    return { code: error.code, stderr: error.stderr };
  }
}

// Starts the service on a free port with `args` added to the store and
// mail settings. Answers { url, log, stop }, where `log()` is everything it
// wrote to standard error so far.
export async function startService({ store, mail, args = [] }) {
  const storeArgs = store.conninfo ? ['--postgres', store.conninfo] : ['--db', store.file];
  const child = spawn(PROGRAM, [...storeArgs, '--listen', '127.0.0.1:0', '--smtp', mail?.url ?? 'smtp://127.0.0.1:9',
    '--app-url', APP_URL, ...args], { stdio: ['ignore', 'ignore', 'pipe'] });
  const output = [];
  const url = await new Promise((resolve, reject) => {
    child.once('exit', (code) => reject(new Error(`tovanel-sync exited with ${code}: ${output.join('\n')}`)));
    lines(child.stderr, (line) => {
      output.push(line);
      const found = line.match(/listening on (http:\/\/\S+)/);
      if (found) resolve(found[1]);
    });
  });
  return { url, pid: child.pid, log: () => output.join('\n'), stop: () => stopChild(child) };
}

// A fresh SQLite store in a temporary folder.
export async function sqliteStore() {
  const dir = await mkdtemp(join(tmpdir(), 'tovanel-sync-'));
  return { file: join(dir, 'sync.db'), remove: () => rm(dir, { recursive: true, force: true }) };
}

// Asks for a code and trades it for a token: { id, token, code }.
export async function signIn(url, mail, email, device = 'Test device') {
  const sent = await post(url, '/v1/signin/codes', { email });
  if (sent.status !== 204) throw new Error(`sending a code answered ${sent.status}`);
  const { code } = await mail.take(email.trim().toLowerCase());
  const answer = await post(url, '/v1/signin/tokens', { email, code, device });
  if (answer.status !== 200) throw new Error(`signing in answered ${answer.status}`);
  return { ...(await answer.json()), code };
}

export function post(url, path, body, headers = {}) {
  return fetch(url + path, {
    method: 'POST',
    headers: { 'content-type': 'application/json', ...headers },
    body: typeof body === 'string' ? body : JSON.stringify(body),
  });
}
