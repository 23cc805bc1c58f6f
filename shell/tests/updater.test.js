// The updater against a real release server: HTTPS on 127.0.0.1 with a
// throwaway certificate that only these tests trust, releases made by the
// release tool and by Debian's minisign, and a bundle in a temporary
// folder. `update_check` runs the program's checks from inside that bundle,
// without a window, and prints the updater's lines on standard error. One
// test installs a release of the real program and starts it on an X display.
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { chmod, copyFile, mkdir, mkdtemp, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { drawnWindow, openDisplay, startProgram } from './display.js';

const run = promisify(execFile);
const BUILD = fileURLToPath(new URL('../../build/native', import.meta.url));
const build = (path) => join(BUILD, path);
const UPDATE_CHECK = build('shell/update_check');
const RELEASE = build('tools/release/release');
const RUNNING = '0.5.14';

let work;
let server;
let base;
let ca;
let key;
// path -> { status, body } answered by the server; what it was asked.
const routes = new Map();
let requests = [];

async function minisignKey(dir) {
  await mkdir(dir, { recursive: true });
  await run('minisign', ['-G', '-W', '-f', '-p', join(dir, 'key.pub'), '-s', join(dir, 'key.sec')]);
  const pub = await readFile(join(dir, 'key.pub'), 'utf8');
  return { pub: join(dir, 'key.pub'), sec: join(dir, 'key.sec'), base64: Buffer.from(pub).toString('base64') };
}

before(async () => {
  work = await mkdtemp(join(tmpdir(), 'tovanel-updater-'));
  await run('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-days', '1', '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1',
    '-keyout', join(work, 'tls.key'), '-out', join(work, 'tls.crt')]);
  ca = join(work, 'tls.crt');
  key = await minisignKey(join(work, 'release-key'));
  server = createServer({ key: await readFile(join(work, 'tls.key')), cert: await readFile(ca) }, (req, res) => {
    requests.push(req.url);
    const route = routes.get(req.url.split('?')[0]) ?? { status: 404, body: 'not found' };
    res.writeHead(route.status, route.status === 204 ? {} : { 'content-type': 'application/octet-stream' });
    res.end(route.status === 204 ? undefined : route.body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `https://127.0.0.1:${server.address().port}`;
});

after(async () => {
  server?.close();
  if (work) await rm(work, { recursive: true, force: true });
});

const ENDPOINT = () => `${base}/releases/{{target}}-{{arch}}.json`;
const MANIFEST = '/releases/linux-x86_64.json';

// A directory laid out as the install makes it, whose program says which
// version it is when started.
async function releaseTree(version) {
  const dir = await mkdtemp(join(work, `tree-${version}-`));
  await mkdir(join(dir, 'bin'));
  await writeFile(join(dir, 'bin', 'tovanel'), `#!/bin/sh\necho "Tovanel ${version}"\n`);
  await chmod(join(dir, 'bin', 'tovanel'), 0o755);
  await mkdir(join(dir, 'share', 'applications'), { recursive: true });
  await writeFile(join(dir, 'share', 'applications', 'com.tovanel.reader.desktop'), '[Desktop Entry]\n');
  return dir;
}

// Makes a release with the release tool, of `tree` or else of a small tree
// whose program says its version: { archive, signature, manifest }.
async function makeRelease(version, signingKey = key, extra = [], tree = null) {
  const out = await mkdtemp(join(work, `release-${version}-`));
  await run(RELEASE, ['--bundle', tree ?? await releaseTree(version), '--version', version, '--secret-key', signingKey.sec,
    '--base-url', `${base}/files/`, '--out', out, '--notes', `Release ${version}`, ...extra]);
  const name = `tovanel-${version}-linux-x86_64.tar.gz`;
  return {
    name,
    archivePath: join(out, name),
    archive: await readFile(join(out, name)),
    signature: await readFile(join(out, `${name}.minisig`), 'utf8'),
    manifest: JSON.parse(await readFile(join(out, 'linux-x86_64.json'), 'utf8')),
  };
}

// Signs `file` with Debian's minisign, legacy or prehashed: the signature file's text.
async function minisignSign(file, comment, { legacy = false, signingKey = key } = {}) {
  const sig = `${file}.${legacy ? 'legacy' : 'hashed'}.minisig`;
  await run('minisign', ['-S', ...(legacy ? ['-l'] : []), '-s', signingKey.sec, '-m', file, '-x', sig, '-t', comment]);
  return readFile(sig, 'utf8');
}

function manifestFor(version, url, signatureText, extra = {}) {
  return JSON.stringify({
    version, pub_date: '2026-12-17T10:00:00Z', ...extra,
    platforms: { 'linux-x86_64-app': { url, signature: Buffer.from(signatureText).toString('base64') } },
  });
}

function serve(entries) {
  routes.clear();
  requests = [];
  for (const [path, status, body] of entries) routes.set(path, { status, body });
}

// A bundle in a temporary folder whose program is update_check.
async function installedBundle() {
  const bundle = join(await mkdtemp(join(work, 'apps-')), 'Tovanel');
  await mkdir(join(bundle, 'bin'), { recursive: true });
  await copyFile(UPDATE_CHECK, join(bundle, 'bin', 'tovanel'));
  await chmod(join(bundle, 'bin', 'tovanel'), 0o755);
  await writeFile(join(bundle, 'BUNDLE'), 'com.tovanel.reader\n');
  return bundle;
}

// Every file under `dir` with a digest of its bytes.
async function snapshot(dir) {
  const entries = await readdir(dir, { recursive: true, withFileTypes: true });
  const out = [];
  for (const e of entries) {
    const path = join(e.path ?? e.parentPath, e.name);
    out.push(e.isFile() ? `${path} ${createHash('sha256').update(await readFile(path)).digest('hex')}` : path);
  }
  return out.sort();
}

// Runs the checks from inside `bundle` (or from the build directory).
async function check({ bundle, endpoint = ENDPOINT(), publicKey = key.base64, trust = ca, checks = 1, interval = 10 }) {
  const program = bundle ? join(bundle, 'bin', 'tovanel') : UPDATE_CHECK;
  const { stdout, stderr } = await run(program, [endpoint, publicKey, RUNNING, trust, String(checks), String(interval)]);
  return { ran: Number(stdout.trim()), lines: stderr.split('\n').filter(Boolean) };
}

test('the release tool\'s signature verifies with Debian\'s minisign, and names the file and version', async () => {
  const release = await makeRelease('0.5.15');
  const { stdout } = await run('minisign', ['-V', '-p', key.pub, '-m', release.archivePath]);
  assert.match(stdout, /Signature and comment signature verified/);
  assert.match(stdout, new RegExp(`Trusted comment: timestamp:\\d+\\tfile:${release.name}\\tversion:0\\.5\\.15`));
  assert.equal(release.manifest.version, '0.5.15');
  assert.equal(release.manifest.notes, 'Release 0.5.15');
  assert.match(release.manifest.pub_date, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
  assert.deepEqual(Object.keys(release.manifest.platforms), ['linux-x86_64-app']);
  assert.equal(release.manifest.platforms['linux-x86_64-app'].url, `${base}/files/${release.name}`);
  assert.equal(Buffer.from(release.manifest.platforms['linux-x86_64-app'].signature, 'base64').toString(), release.signature);
  // The archive holds one top directory with the bundle marker.
  const { stdout: list } = await run('tar', ['-tzf', release.archivePath]);
  assert.deepEqual(list.trim().split('\n').sort(), [
    'Tovanel/', 'Tovanel/BUNDLE', 'Tovanel/bin/', 'Tovanel/bin/tovanel', 'Tovanel/share/',
    'Tovanel/share/applications/', 'Tovanel/share/applications/com.tovanel.reader.desktop']);
});

test('the release tool opens a password-protected minisign key only with its password', async () => {
  const dir = join(work, 'protected-key');
  await mkdir(dir);
  const protectedKey = { pub: join(dir, 'key.pub'), sec: join(dir, 'key.sec') };
  execFileSync('minisign', ['-G', '-f', '-p', protectedKey.pub, '-s', protectedKey.sec], { input: 'correct horse\ncorrect horse\n', stdio: ['pipe', 'ignore', 'ignore'] });
  await writeFile(join(dir, 'right'), 'correct horse\n');
  await writeFile(join(dir, 'wrong'), 'battery staple\n');
  const release = await makeRelease('0.5.15', protectedKey, ['--password-file', join(dir, 'right')]);
  await run('minisign', ['-V', '-p', protectedKey.pub, '-m', release.archivePath]);
  await assert.rejects(makeRelease('0.5.15', protectedKey, ['--password-file', join(dir, 'wrong')]),
    (e) => e.stderr === 'release: the password does not open the secret key\n');
});

test('a newer release installs into the bundle, the next start runs it, and no check follows', async () => {
  const release = await makeRelease('0.5.15');
  serve([[MANIFEST, 200, JSON.stringify(release.manifest)], [`/files/${release.name}`, 200, release.archive]]);
  const bundle = await installedBundle();
  const { ran, lines } = await check({ bundle, checks: 3 });
  assert.deepEqual(lines, [`updater: manifest offers 0.5.15, running ${RUNNING}`, `updater: installed 0.5.15 into ${bundle}`]);
  assert.equal(ran, 1);
  assert.deepEqual(requests, [MANIFEST, `/files/${release.name}`]);
  const { stdout } = await run(join(bundle, 'bin', 'tovanel'));
  assert.equal(stdout, 'Tovanel 0.5.15\n');
  // Nothing is left beside the bundle.
  assert.deepEqual(await readdir(join(bundle, '..')), ['Tovanel']);
});

test('a release of the installed program replaces the bundle, and its next start shows the window', async (t) => {
  const installed = join(work, 'installed');
  await run('cmake', ['--install', BUILD, '--prefix', installed, '--strip']);
  const release = await makeRelease('0.5.15', key, [], installed);
  serve([[MANIFEST, 200, JSON.stringify(release.manifest)], [`/files/${release.name}`, 200, release.archive]]);
  const bundle = await installedBundle();
  const { lines } = await check({ bundle });
  assert.equal(lines.at(-1), `updater: installed 0.5.15 into ${bundle}`);
  const program = join(bundle, 'bin', 'tovanel');
  assert.deepEqual(await readFile(program), await readFile(join(installed, 'bin', 'tovanel')));

  const screen = await openDisplay();
  t.after(() => screen.stop());
  const started = await startProgram({ display: screen.display, program });
  t.after(() => started.cleanup());
  const shot = await drawnWindow(screen.display, join(started.home, 'window.png'));
  assert.ok(shot.colours > 20, `only ${shot.colours} colours in the window`);
  assert.equal(started.child.exitCode, null, started.output.stderr);
});

test('archives signed by Debian\'s minisign install, in the legacy and the prehashed form', async () => {
  const release = await makeRelease('0.5.15');
  for (const legacy of [true, false]) {
    const signature = await minisignSign(release.archivePath, `timestamp:1\tfile:${release.name}\tversion:0.5.15`, { legacy });
    serve([[MANIFEST, 200, manifestFor('0.5.15', `${base}/files/a.tar.gz`, signature)], ['/files/a.tar.gz', 200, release.archive]]);
    const bundle = await installedBundle();
    const { lines } = await check({ bundle });
    assert.equal(lines.at(-1), `updater: installed 0.5.15 into ${bundle}`, `legacy=${legacy}`);
  }
});

test('each refused release prints its line and leaves the bundle untouched', async () => {
  const release = await makeRelease('0.5.15');
  const old = await makeRelease('0.5.13');
  const other = await minisignKey(join(work, 'other-key'));
  const truncated = join(work, 'truncated.tar.gz');
  await writeFile(truncated, release.archive.subarray(0, release.archive.length / 2));
  const url = `${base}/files/a.tar.gz`;
  const comment = `timestamp:1\tfile:a.tar.gz\tversion:0.5.15`;
  const otherSigned = await minisignSign(release.archivePath, comment, { signingKey: other });
  const cases = [
    { what: 'the same version', serve: [[MANIFEST, 200, manifestFor(RUNNING, url, release.signature)]],
      lines: [`updater: manifest offers ${RUNNING}, running ${RUNNING}`] },
    { what: 'a pre-release of the running version', serve: [[MANIFEST, 200, manifestFor(`${RUNNING}-beta`, url, release.signature)]],
      lines: [`updater: manifest offers ${RUNNING}-beta, running ${RUNNING}`] },
    { what: 'a 204', serve: [[MANIFEST, 204, '']], lines: [] },
    { what: 'the same version for other platforms only', serve: [[MANIFEST, 200, JSON.stringify({ version: RUNNING, platforms: { 'darwin-aarch64': { url, signature: 'eA==' } } })]],
      lines: [`updater: manifest offers ${RUNNING}, running ${RUNNING}`] },
    { what: 'a newer version for other platforms only', serve: [[MANIFEST, 200, JSON.stringify({ version: '0.5.15', platforms: { 'darwin-aarch64': { url, signature: 'eA==' } } })]],
      lines: ['updater: manifest offers 0.5.15, running 0.5.14', 'updater: the release JSON has no platform `linux-x86_64-app` or `linux-x86_64`'] },
    { what: 'a bad signature', serve: [[MANIFEST, 200, manifestFor('0.5.15', url, old.signature.replace('version:0.5.13', 'version:0.5.15'))], ['/files/a.tar.gz', 200, release.archive]],
      lines: ['updater: manifest offers 0.5.15, running 0.5.14', 'updater: the signature does not match the release archive'] },
    { what: 'another key', serve: [[MANIFEST, 200, manifestFor('0.5.15', url, otherSigned)], ['/files/a.tar.gz', 200, release.archive]],
      lines: ['updater: manifest offers 0.5.15, running 0.5.14', /^updater: the signature was made with key [0-9A-F]{16}, not with the release key [0-9A-F]{16}$/] },
    { what: 'an old signed release offered as a new version', serve: [[MANIFEST, 200, manifestFor('0.5.15', url, old.signature)], ['/files/a.tar.gz', 200, old.archive]],
      lines: ['updater: manifest offers 0.5.15, running 0.5.14', 'updater: the release archive is signed as version 0.5.13, but the manifest offers 0.5.15'] },
    { what: 'a 404 download', serve: [[MANIFEST, 200, manifestFor('0.5.15', url, release.signature)]],
      lines: ['updater: manifest offers 0.5.15, running 0.5.14', 'updater: Download request failed with status: 404'] },
    { what: 'a truncated archive', serve: [[MANIFEST, 200, manifestFor('0.5.15', url, await minisignSign(truncated, comment))], ['/files/a.tar.gz', 200, await readFile(truncated)]],
      lines: ['updater: manifest offers 0.5.15, running 0.5.14', /^updater: the release archive could not be unpacked: /] },
    { what: 'a pub_date that does not parse', serve: [[MANIFEST, 200, manifestFor('0.5.15', url, release.signature, { pub_date: '17 December 2026' })]],
      lines: ['updater: invalid value for `pub_date`: expected 4 digits at position 0'] },
    { what: 'a missing manifest', serve: [],
      lines: ['updater: Could not fetch a valid release JSON from the remote: status 404'] },
    { what: 'an http: endpoint', serve: [[MANIFEST, 200, JSON.stringify(release.manifest)]], endpoint: ENDPOINT().replace('https:', 'http:'),
      lines: ['updater: The configured updater endpoint must use a secure protocol like `https`.'] },
    { what: 'a server the updater does not trust', serve: [[MANIFEST, 200, JSON.stringify(release.manifest)]], trust: other.pub,
      lines: [/^updater: https:\/\/127\.0\.0\.1:\d+\/releases\/linux-x86_64\.json: /] },
  ];
  for (const c of cases) {
    serve(c.serve);
    const bundle = await installedBundle();
    const before = await snapshot(join(bundle, '..'));
    const { lines } = await check({ bundle, endpoint: c.endpoint, trust: c.trust });
    assert.equal(lines.length, c.lines.length, `${c.what}: ${lines.join(' | ')}`);
    c.lines.forEach((line, i) => (typeof line === 'string' ? assert.equal(lines[i], line, c.what) : assert.match(lines[i], line, c.what)));
    assert.deepEqual(await snapshot(join(bundle, '..')), before, c.what);
    if (['the same version', 'a pre-release of the running version', 'a 204', 'the same version for other platforms only'].includes(c.what)) {
      assert.deepEqual(requests, [MANIFEST], `${c.what}: nothing is downloaded`);
    }
  }
});

test('a program outside a bundle says so and downloads nothing', async () => {
  const release = await makeRelease('0.5.15');
  serve([[MANIFEST, 200, JSON.stringify(release.manifest)], [`/files/${release.name}`, 200, release.archive]]);
  const { lines } = await check({});
  assert.deepEqual(lines, ['updater: manifest offers 0.5.15, running 0.5.14',
    `updater: 0.5.15 not installed, ${UPDATE_CHECK} is not inside a bundle`]);
  assert.deepEqual(requests, [MANIFEST]);
});

test('checks follow one another at the interval until one installs', async () => {
  serve([[MANIFEST, 200, manifestFor(RUNNING, `${base}/files/a.tar.gz`, 'x')]]);
  const started = Date.now();
  const { ran, lines } = await check({ bundle: await installedBundle(), checks: 3, interval: 300 });
  assert.equal(ran, 3);
  assert.equal(lines.length, 3);
  assert.deepEqual(requests, [MANIFEST, MANIFEST, MANIFEST]);
  assert.ok(Date.now() - started >= 600, 'two rests of the interval');
});
