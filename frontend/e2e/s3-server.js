// A real S3-compatible server for the sync tests: SeaweedFS, built once by
// scripts/seaweedfs.sh and started here on 127.0.0.1 with keys made for the
// run, telemetry off, and nothing bound beyond loopback. Its data lives in
// a temporary folder thrown away on stop.
import { execFileSync, spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { AwsClient } from 'aws4fetch';

const ROOT = new URL('../../', import.meta.url).pathname;

// The server's binary; built on first use (about ten minutes on two cores).
export function seaweedBinary() {
  return execFileSync('bash', [join(ROOT, 'scripts/seaweedfs.sh')], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'] }).trim();
}

function free(port) {
  return new Promise((resolve) => {
    const server = createServer().once('error', () => resolve(false));
    server.listen(port, '127.0.0.1', () => server.close(() => resolve(true)));
  });
}

// A port whose gRPC neighbour (the port plus 10000) is free as well.
async function pairedPort(taken) {
  for (;;) {
    const port = 20000 + Math.floor(Math.random() * 25000);
    if (taken.has(port) || taken.has(port + 10000)) continue;
    if (await free(port) && await free(port + 10000)) {
      taken.add(port);
      taken.add(port + 10000);
      return port;
    }
  }
}

export async function startS3({ bucket = 'tovanel' } = {}) {
  const bin = seaweedBinary();
  const dir = mkdtempSync(join(tmpdir(), 'tovanel-s3-'));
  mkdirSync(join(dir, 'data'));
  const accessKeyId = `TEST${randomBytes(8).toString('hex').toUpperCase()}`;
  const secretAccessKey = randomBytes(24).toString('base64');
  writeFileSync(join(dir, 's3.json'), JSON.stringify({
    identities: [{ name: 'test', credentials: [{ accessKey: accessKeyId, secretKey: secretAccessKey }], actions: ['Admin', 'Read', 'Write', 'List', 'Tagging'] }],
  }));
  const taken = new Set();
  const [s3, master, volume, filer] = [await pairedPort(taken), await pairedPort(taken), await pairedPort(taken), await pairedPort(taken)];
  const child = spawn(bin, [
    'server', `-dir=${join(dir, 'data')}`, '-ip=127.0.0.1', '-ip.bind=127.0.0.1', '-master.telemetry=false',
    `-master.port=${master}`, `-volume.port=${volume}`, `-filer.port=${filer}`,
    '-s3', `-s3.port=${s3}`, '-s3.port.iceberg=0', '-s3.port.lance=0', `-s3.config=${join(dir, 's3.json')}`,
    '-master.volumeSizeLimitMB=64', '-volume.max=64', '-volume.preStopSeconds=0',
  ], { stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  child.stderr.on('data', (d) => { log = (log + d).slice(-4000); });
  const endpoint = `http://127.0.0.1:${s3}`;
  const client = new AwsClient({ accessKeyId, secretAccessKey, region: 'us-east-1', service: 's3', retries: 0 });
  const signed = (path, init = {}) => client.fetch(`${endpoint}${path}`, { ...init, headers: { 'x-amz-content-sha256': 'UNSIGNED-PAYLOAD', ...init.headers } });
  const started = Date.now();
  for (;;) {
    if (child.exitCode !== null) throw new Error(`the S3 server stopped: ${log}`);
    try {
      const made = await signed(`/${bucket}`, { method: 'PUT' });
      if (made.ok || made.status === 409) break;
    } catch {
      // not listening yet
    }
    if (Date.now() - started > 60000) throw new Error(`the S3 server did not start: ${log}`);
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
  return {
    endpoint,
    bucket,
    settings: { bucket, region: 'us-east-1', accessKeyId, secretAccessKey, endpoint },
    // Signed requests of the test's own, beside the app's.
    signed,
    async object(key = '/identities/tovanelbooks.log') {
      const answer = await signed(`/${bucket}/${key.replace(/^\//, '')}`);
      return answer.status === 404 ? null : { text: await answer.text(), etag: answer.headers.get('etag') };
    },
    async stop() {
      child.kill('SIGKILL');
      await new Promise((resolve) => (child.exitCode !== null ? resolve() : child.once('exit', resolve)));
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
