// The sync engine's remote for a bucket of the reader's own on any storage
// that speaks the S3 object protocol: GET and PUT of the one object that
// holds an identity's whole log, conditional on its ETag, signed with AWS
// Signature Version 4, inside a time budget, with errors that say what the
// storage said. Holds no state between requests.
import { s3Url } from './s3-url.js';

// The default endpoint: Amazon S3 in us-east-1, a host without a scheme.
export const DEFAULT_ENDPOINT = 's3.amazonaws.com';
export const DEFAULTS = Object.freeze({ key: '/identities/tovanelbooks.log', endpoint: DEFAULT_ENDPOINT });
// Budget for one request to be answered (status and headers), retries
// included. The object is the whole log, and an upload leaves over the
// slow half of a home connection.
export const TIMEOUT_MS = 60000;
// A body that sends nothing for this long is a dead stream, not a slow one.
export const BODY_IDLE_MS = 30000;
export const REQUIRES = 'A bucket, an access key id and a secret access key are required.';
export const TIMED_OUT = 'The bucket did not answer in time';
// Answers worth asking again: the storage was busy or failed for now.
// 501 is a refusal that holds on every retry, so it is not among them.
const RETRIED = new Set([429, 500, 502, 503, 504]);
const READ_RETRIES = 10;
// A retried PUT sends the whole log again.
const WRITE_RETRIES = 2;

// The settings with the defaulted fields filled in where blank.
export function withDefaults(data = {}) {
  const out = { ...data };
  for (const [field, value] of Object.entries(DEFAULTS)) {
    if (!out[field]) out[field] = value;
  }
  return out;
}

function refusal(message, status) {
  return Object.assign(new Error(message), { status });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export class S3Adapter {
  static REQUIRES = REQUIRES;

  // `adapterOptions.awsClient` builds a signing client (aws4fetch's
  // AwsClient) from accessKeyId, secretAccessKey, region and service; every
  // option becomes a property of the adapter.
  constructor(adapterOptions = {}, addon = {}) {
    this.fetch = (...args) => globalThis.fetch(...args);
    this.timeoutMs = TIMEOUT_MS;
    this.idleMs = BODY_IDLE_MS;
    this.random = Math.random;
    this.sleep = sleep;
    Object.assign(this, adapterOptions);
    this.id = addon.id ?? 's3';
    this.data = withDefaults(addon.data);
  }

  validate(data = this.data) {
    return Boolean(data?.bucket && data?.accessKeyId && data?.secretAccessKey);
  }

  get url() {
    return s3Url(this.data.bucket, this.data.endpoint, this.data.key);
  }

  // What another device must be told to reach this object: the settings
  // less every field that equals its default, so a setup link stays short.
  portableData() {
    const out = {};
    for (const [field, value] of Object.entries(this.data)) {
      if (value !== undefined && value !== null && value !== DEFAULTS[field]) out[field] = value;
    }
    return out;
  }

  // Reads the object; with a tag held, asks for anything but that copy.
  // The condition is an optimisation: a read refused with it (a bucket
  // policy that does not allow the header refuses the preflight) is sent
  // again without it.
  async get(identity, decrypt, tag) {
    let answer;
    try {
      answer = await this._send('GET', undefined, tag ? { 'if-none-match': tag } : {});
    } catch (error) {
      if (!tag) throw error;
      answer = await this._send('GET');
    }
    if (answer.status === 304) {
      answer.discard();
      return { status: 304, body: '', etag: tag };
    }
    const text = await answer.text();
    return { status: 200, body: decrypt ? await decrypt(text) : text, etag: answer.etag };
  }

  // Writes the log, encrypted by `encrypt`, with the given condition
  // headers (none, if-match or if-none-match).
  async save(log, encrypt, headers = {}) {
    const body = encrypt ? await encrypt(log) : log;
    const answer = await this._send('PUT', body, headers ?? {});
    answer.discard();
    return { etag: answer.etag };
  }

  // One signed request. The budget buys the answer's status and headers;
  // the body is then read for as long as it keeps coming.
  async _send(method, body, headers = {}) {
    const { accessKeyId, secretAccessKey, region } = this.data;
    const client = this.awsClient({ accessKeyId, secretAccessKey, region: region || undefined, service: 's3', retries: 0 });
    const controller = new AbortController();
    let timedOut = false;
    const timer = setTimeout(() => { timedOut = true; controller.abort(); }, this.timeoutMs);
    let response;
    try {
      const retries = method === 'GET' ? READ_RETRIES : WRITE_RETRIES;
      for (let n = 0; ; n++) {
        const signed = await client.sign(this.url, {
          method,
          body,
          headers: { ...headers, 'x-amz-content-sha256': 'UNSIGNED-PAYLOAD' },
        });
        response = await this.fetch(signed, { signal: controller.signal });
        if (!RETRIED.has(response.status) || n >= retries) break;
        response.body?.cancel().catch(() => {});
        await Promise.race([
          this.sleep(this.random() * 50 * 2 ** n),
          new Promise((resolve) => controller.signal.addEventListener('abort', resolve, { once: true })),
        ]);
        if (timedOut) throw new Error(TIMED_OUT);
      }
    } catch (error) {
      if (timedOut) throw new Error(TIMED_OUT);
      throw error;
    } finally {
      clearTimeout(timer);
    }
    const answer = {
      status: response.status,
      etag: response.headers.get('etag') ?? undefined,
      text: () => this.#readText(response, controller),
      discard: () => { response.body?.cancel().catch(() => {}); },
    };
    const ok = (response.status >= 200 && response.status < 300) || (response.status === 304 && method === 'GET');
    if (ok) return answer;
    const text = await answer.text().catch(() => '');
    const code = /<Code>([^<]*)<\/Code>/.exec(text)?.[1];
    // A PUT answered "not modified" wrote nothing: the copy it named is
    // not the one there, which is what a failed condition says.
    const status = response.status === 304 ? 412 : response.status;
    throw refusal(`${response.status} ${code || 'request refused'}`, status);
  }

  async #readText(response, controller) {
    if (!response.body) return '';
    const reader = response.body.getReader();
    const decoder = new TextDecoder();
    const parts = [];
    let idle = false;
    let timer;
    const arm = () => {
      clearTimeout(timer);
      timer = setTimeout(() => { idle = true; controller.abort(); reader.cancel().catch(() => {}); }, this.idleMs);
    };
    try {
      arm();
      for (;;) {
        const { done, value } = await reader.read();
        if (idle) throw new Error(TIMED_OUT);
        if (done) break;
        arm();
        parts.push(decoder.decode(value, { stream: true }));
      }
      parts.push(decoder.decode());
      return parts.join('');
    } catch (error) {
      if (idle) throw new Error(TIMED_OUT);
      throw error;
    } finally {
      clearTimeout(timer);
    }
  }
}
