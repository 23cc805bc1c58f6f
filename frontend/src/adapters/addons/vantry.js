// The hosted sync service's client: the account requests (ask for a
// sign-in code, trade it for a token, delete the account) and
// `VantryAdapter`, the sync engine's remote for the account's log, with
// the same shape as the bucket adapter. Every refusal of the service
// becomes a sentence the reader can act on, carrying `status` (the HTTP
// status) and `reason` (the service's code).
import { VANTRY_URL } from '../../app/public-url.js';

// The budget for one request to be answered (status and headers).
export const TIMEOUT_MS = 60000;
export const REQUIRES = 'Sign in before syncing.';

// The service's codes and what the reader is told for each.
export const SAYS = Object.freeze({
  unauthorized: 'This device was signed out. Sign in again to keep syncing.',
  account_cancelled: 'This account is closed, so syncing has stopped.',
  quota_exceeded: 'This account is out of space. Your notes stay on this device.',
  email_required: 'An email address is required.',
  email_invalid: 'That does not look like an email address.',
  code_required: 'Enter the six digit code from your email.',
  bad_code: 'That code is not right. Ask for a new one and try again.',
  signin_disabled: 'This service is not taking sign ins right now.',
  mail_failed: 'We could not send that code. Try again in a minute.',
  delete_failed: 'We could not delete your account. Nothing was removed. Try again in a minute.',
});

const NO_CONDITION = 'Every write has to name the copy it replaces.';
const TIMED_OUT = 'The service did not answer in time';
const UNREACHABLE = 'Could not reach the sync service. Check your connection.';
const UNREADABLE = 'The sync service sent an answer this app cannot read. Try again in a minute.';

// The settings with `baseUrl` filled in (the stored one or VANTRY_URL),
// without trailing slashes.
export function withDefaults(data = {}) {
  return { ...data, baseUrl: baseOf(data.baseUrl) };
}

function baseOf(url) {
  return (url || VANTRY_URL).replace(/\/+$/, '');
}

// The wait a `Retry-After` header (seconds) asks for, in words.
export function when(retryAfter) {
  const seconds = Number(retryAfter);
  if (!Number.isFinite(seconds) || seconds <= 0) return 'in a moment';
  if (seconds < 60) {
    const n = Math.round(seconds);
    return n === 1 ? 'in 1 second' : `in ${n} seconds`;
  }
  const minutes = Math.round(seconds / 60);
  return minutes === 1 ? 'in 1 minute' : `in ${minutes} minutes`;
}

// The error for a refusal: the sentence for the service's code, else for
// the status.
function refusal(status, text, headers) {
  let reason = '';
  try {
    const body = JSON.parse(text);
    if (typeof body?.error === 'string') reason = body.error;
  } catch {
    // Not JSON: the status speaks alone.
  }
  let message;
  if (Object.hasOwn(SAYS, reason)) message = SAYS[reason];
  else if (status === 401) message = SAYS.unauthorized;
  else if (status === 413) message = SAYS.quota_exceeded;
  else if (status === 428) message = NO_CONDITION;
  else if (status === 429) message = `Too many requests. Try again ${when(headers.get('retry-after'))}.`;
  else message = `${status} ${reason || 'request refused'}`;
  return Object.assign(new Error(message), { status, reason });
}

// The body of `response` as text. Reading fails with the time-out sentence
// when no byte arrives for TIMEOUT_MS, so a stream that stalls after its
// headers cannot hold a sync for ever; a slow body that keeps moving is
// read to its end.
export async function textOf(response) {
  if (!response.body) return '';
  const reader = response.body.getReader();
  const chunks = [];
  for (;;) {
    let timer;
    const stalled = new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(new Error(TIMED_OUT)), TIMEOUT_MS);
    });
    let chunk;
    try {
      chunk = await Promise.race([reader.read(), stalled]);
    } catch (error) {
      reader.cancel().catch(() => {});
      throw error;
    } finally {
      clearTimeout(timer);
    }
    if (chunk.done) break;
    chunks.push(chunk.value);
  }
  return new TextDecoder().decode(await new Blob(chunks).arrayBuffer());
}

// One request: answers the response for a status of 200 to 299, or 304 to
// a read; fails with the reader's sentence otherwise. The timer covers the
// wait for the answer's status and headers, which for a write is the
// upload of the whole log.
export async function send(fetch, url, method = 'GET', body, headers) {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), TIMEOUT_MS);
  let response;
  try {
    response = await fetch(url, { method, body, headers, signal: controller.signal });
  } catch (error) {
    if (controller.signal.aborted) throw new Error(TIMED_OUT);
    if (error instanceof TypeError) throw new Error(UNREACHABLE);
    throw error;
  } finally {
    clearTimeout(timer);
  }
  const { status } = response;
  if (status >= 200 && status < 300) return response;
  if (status === 304) {
    if (method === 'GET') return response;
    // A write answered "not modified" did not happen: it is read as a
    // condition that failed, so the engine reads again and merges.
    await response.body?.cancel();
    throw refusal(412, '', response.headers);
  }
  throw refusal(status, await textOf(response), response.headers);
}

function authorised(token, headers = {}) {
  return { ...headers, authorization: `Bearer ${token}` };
}

function postJson(fetch, url, body) {
  return send(fetch, url, 'POST', JSON.stringify(body), { 'content-type': 'application/json' });
}

// Asks the service to mail a six-digit code to `email`. The answer is the
// same whether or not the address has an account.
export async function sendCode(email, baseUrl, fetch = globalThis.fetch) {
  const response = await postJson(fetch, `${baseOf(baseUrl)}/v1/signin/codes`, { email });
  await response.body?.cancel();
}

// Trades a code for this device's token: answers the service's record,
// which holds a non-empty `id` (the account) and `token`, or fails.
export async function signIn({ email, code, device, baseUrl }, fetch = globalThis.fetch) {
  const response = await postJson(fetch, `${baseOf(baseUrl)}/v1/signin/tokens`, { email, code, device });
  const answer = JSON.parse(await textOf(response));
  const usable = (value) => typeof value === 'string' && value !== '';
  if (!usable(answer?.id) || !usable(answer?.token)) {
    throw Object.assign(new Error(UNREADABLE), { status: response.status, reason: '' });
  }
  return answer;
}

// Erases the account, its log and every device's token.
export async function deleteAccount({ baseUrl, token }, fetch = globalThis.fetch) {
  const response = await send(fetch, `${baseOf(baseUrl)}/v1/account`, 'DELETE', undefined, authorised(token));
  await response.body?.cancel();
}

// The account's log as the sync engine's remote.
export class VantryAdapter {
  static REQUIRES = REQUIRES;

  constructor(adapterOptions = {}, addon = {}) {
    this.fetch = adapterOptions.fetch ?? ((...args) => globalThis.fetch(...args));
    this.id = addon.id ?? 'vantry';
    this.data = withDefaults(addon.data);
  }

  validate(data) {
    return typeof data?.token === 'string' && data.token !== '';
  }

  get url() {
    return `${this.data.baseUrl}/v1/log`;
  }

  // The log: { status: 304, body: '', etag: tag } while the held `tag` is
  // current, else { status: 200, body, etag }. A failed conditional read is
  // not repeated without its condition.
  async get(identity, decrypt, tag) {
    const headers = authorised(this.data.token, tag ? { 'if-none-match': tag } : {});
    const response = await send(this.fetch, this.url, 'GET', undefined, headers);
    if (response.status === 304) return { status: 304, body: '', etag: tag };
    const body = await decrypt(await textOf(response));
    return { status: 200, body, etag: response.headers.get('etag') ?? undefined };
  }

  // Writes `log` on the condition in `headers` (`if-match` or
  // `if-none-match: *`); answers the new tag.
  async save(log, encrypt, headers = {}) {
    const body = await encrypt(log);
    const response = await send(this.fetch, this.url, 'PUT', body, authorised(this.data.token, headers));
    await response.body?.cancel();
    return { etag: response.headers.get('etag') ?? undefined };
  }

  // Nothing: another device signs in and gets a token of its own.
  portableData() {
    return {};
  }
}
