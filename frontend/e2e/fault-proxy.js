// A proxy in front of the test's S3 server that does, on request, what real
// storage does rarely: a write by someone else between a read and a write,
// bursts of 503, 501 for conditional writes, conditions ignored, a body
// that stalls after its headers, answers without an ETag, and answers lost
// after the request took effect. It signs every request again with the
// server's keys, since the address it was signed for is the proxy's.
import { createServer } from 'node:http';

import { AwsClient } from 'aws4fetch';

const xml = (code) => `<?xml version="1.0" encoding="UTF-8"?><Error><Code>${code}</Code><Message>${code}</Message></Error>`;

// `faults` is a queue: each entry names the requests it applies to
// (`method`, and `conditional` for requests carrying a condition) and what
// happens to the first one that matches, once:
//   status: <n>        answer that status with an S3 error, forwarding nothing
//   conflict: <text>   write <text> over the object first, then forward
//   ignoreConditions   forward without the condition headers
//   stall              forward, send the headers and half the body, then stop
//   noEtag             forward, and drop the answer's ETag
//   lose               forward, then close the connection without answering
export async function startFaultProxy(server) {
  const { accessKeyId, secretAccessKey } = server.settings;
  const client = new AwsClient({ accessKeyId, secretAccessKey, region: 'us-east-1', service: 's3', retries: 0 });
  const faults = [];
  const seen = [];
  const forward = async (method, path, headers, body) => {
    const send = { 'x-amz-content-sha256': 'UNSIGNED-PAYLOAD' };
    for (const h of ['if-match', 'if-none-match', 'content-type']) if (headers[h]) send[h] = headers[h];
    return client.fetch(`${server.endpoint}${path}`, { method, headers: send, body: method === 'PUT' ? body : undefined });
  };
  const http = createServer(async (req, res) => {
    const chunks = [];
    for await (const c of req) chunks.push(c);
    const body = Buffer.concat(chunks);
    const conditional = Boolean(req.headers['if-match'] || req.headers['if-none-match']);
    seen.push(`${req.method}${conditional ? ' conditional' : ''}`);
    const at = faults.findIndex((f) => (!f.method || f.method === req.method) && (f.conditional === undefined || f.conditional === conditional));
    const fault = at < 0 ? {} : faults.splice(at, 1)[0];
    try {
      if (fault.status) {
        res.writeHead(fault.status, { 'content-type': 'application/xml' }).end(xml(fault.code ?? `Status${fault.status}`));
        return;
      }
      if (fault.conflict !== undefined) await forward('PUT', req.url, {}, fault.conflict);
      const headers = { ...req.headers };
      if (fault.ignoreConditions) { delete headers['if-match']; delete headers['if-none-match']; }
      const answer = await forward(req.method, req.url, headers, body);
      const out = {};
      for (const h of ['etag', 'content-type', 'last-modified']) {
        if (answer.headers.get(h) && !(fault.noEtag && h === 'etag')) out[h] = answer.headers.get(h);
      }
      const bytes = Buffer.from(await answer.arrayBuffer());
      if (fault.lose) { req.socket.destroy(); return; }
      if (fault.stall) {
        res.writeHead(answer.status, { ...out, 'content-length': String(bytes.length) });
        res.write(bytes.subarray(0, bytes.length >> 1));
        return;
      }
      res.writeHead(answer.status, out).end(bytes);
    } catch (error) {
      res.writeHead(502).end(xml('ProxyFailed'));
    }
  });
  await new Promise((resolve) => http.listen(0, '127.0.0.1', resolve));
  return {
    endpoint: `http://127.0.0.1:${http.address().port}`,
    faults,
    seen,
    stop: () => new Promise((resolve) => { http.closeAllConnections(); http.close(resolve); }),
  };
}
