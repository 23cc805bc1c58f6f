// The sync engine: keeps one identity's event log the same on every device
// that reads it, through one remote object holding the whole log (a bucket
// of the reader's own, or the hosted service's account log). Each sync
// reads the remote copy, folds in every event not held yet, and writes the
// union back on the condition that the remote is still the copy it read.
//
// What the engine remembers of a remote lives in the identity's
// configuration on this device, never in the log:
//   sync               the settings of its one target, or null
//   remoteEtag         the tag of the copy last folded in or written, or null
//   remoteFingerprint  the fingerprint of that copy's plain text, or null
//   syncedAt           when the last sync succeeded
//   carried            lines of that copy this build cannot fold, which every
//                      file it writes carries on unchanged, or null
// Both version fields describe a copy whose events are in the log's
// database already: they are recorded only once the merge's writes landed.
// Where the platform gives a secret box, a bucket's secret access key and
// an account's token are kept in `sync` sealed by it (in the desktop
// program: in the system's credential store, as `<field>.<identity id>`),
// and opened only to reach the remote. A secret that the settings stop
// naming is removed from the credential store once they are written.
//
// In memory, per identity: the flight record (the only reactive state), the
// debounce timer, the running flight with its again flag, the generation of
// the settings (bumped by configure and disconnect: a flight whose settings
// changed under it writes nothing to the remote or the configuration), and
// whether the remote has shown that it cannot take conditional writes.
import { signal } from '@preact/signals-core';

import { S3Adapter } from '../adapters/addons/s3.js';
import * as vantry from '../adapters/addons/vantry.js';
import { isSealed, sealedOr } from '../adapters/secret-box.js';
import { decrypt, encrypt, isEncrypted, passThrough } from '../queries/crypt.js';
import { decodeHandoff, encodeHandoff } from '../queries/handoff.js';
import { idOf } from '../queries/index.js';
import { fingerprint } from './fingerprint.js';
import { DEFAULT_ADDON } from './seed.js';

export const VANTRY = 'vantry';
export const ATTEMPTS = 3;
// The hosted service's code for a closed account.
export const CLOSED = 'account_cancelled';
// An error that says the remote holds nothing yet.
export const NOTHING_THERE = /nosuchkey|notfound|no data returned|404/i;

export const SIGNED_OUT = 'This device was signed out. Sign in again to keep syncing.';
export const KEPT_CHANGING = 'The bucket kept changing while this device was writing to it.';
export const NO_PASSPHRASE = 'This identity is encrypted and has no passphrase on this device.';
export const PASSPHRASE_REQUIRED = 'A passphrase is required to encrypt.';
export const NOT_A_SETUP = 'That link is not a Tovanel setup.';
export const NO_LOG = 'That bucket does not hold a Tovanel log.';
export const ON_A_BUCKET = 'This device syncs to your own storage. Disconnect it there before signing in.';
export const NO_IDENTITY = 'This device has no notes open yet. Reload the page and try again.';
const COULD_NOT_READ = 'Could not read the copy already there: ';
const NO_TARGET = 'This build cannot sync to that target.';
// The secrets of the settings, each with what the reader is told when this
// page has no box to open it.
const SECRETS = {
  secretAccessKey: 'The secret access key kept on this device cannot be opened here. Save the settings again.',
  token: 'The sign-in kept on this device cannot be opened here. Sign in again.',
};

// Refusals about the account, passed on unwrapped: they are the only
// sentence the reader can act on. A closed account is one of them, by its
// code (the service refuses it with a status of its own choosing).
const ACCOUNT_REFUSALS = new Set([401, 413, 429]);
const aboutTheAccount = (error) => ACCOUNT_REFUSALS.has(error?.status) || error?.reason === CLOSED;

// Storage that cannot take a conditional write: no HTTP answer at all (a
// preflight that refuses the header is one), 501, or a 400 that says so.
export function cannotCondition(error) {
  return error instanceof TypeError || error?.status === 501 ||
    (error?.status === 400 && /implemented|supported/i.test(error?.message ?? ''));
}

function failure(message, from) {
  const error = new Error(message);
  if (from?.status !== undefined) error.status = from.status;
  if (from?.reason) error.reason = from.reason;
  return error;
}

// The only settings a setup link may carry, all texts.
const PORTABLE = ['bucket', 'region', 'accessKeyId', 'secretAccessKey', 'key', 'endpoint', 'encryption'];
const ENCRYPTIONS = new Set(['none', 'ask', 'store']);

// The bucket settings of a setup link: known fields only, each a text, and
// a known encryption; null for anything else.
export function linkSettings(d) {
  if (!d || typeof d !== 'object' || Array.isArray(d)) return null;
  const out = {};
  for (const [field, value] of Object.entries(d)) {
    if (!PORTABLE.includes(field) || typeof value !== 'string') return null;
    out[field] = value;
  }
  if (out.encryption !== undefined && !ENCRYPTIONS.has(out.encryption)) return null;
  return out;
}

// The identity that owns a log: its earliest `identities` create event,
// read from event keys only (a note's body may hold anything).
export function ownerOf(text) {
  let owner = null;
  let earliest = null;
  for (const m of String(text ?? '').matchAll(/^[ \t]*(\d+)\/identities\/([^/\s]+)\/create\//gm)) {
    const time = BigInt(m[1]);
    if (earliest === null || time < earliest) {
      earliest = time;
      owner = m[2];
    }
  }
  return owner;
}

// Hosted settings less the closed account's marker.
function withoutPending(settings) {
  const out = { ...settings };
  delete out.pending;
  return out;
}

// A flight whose settings changed under it stops here.
const STALE = Symbol('stale');

// A raw line's key, as the log reads one: time/collection/object/action/version.
const KEY = /(\d+)\/(\w+)\/([\w:-]+)\/([\w-]+)\/([\w.-]+)/;

// Lines of `text` that the log did not keep although nothing it holds
// explains why: not held, not the same event as a held one, and of no
// object and action the log holds (which would have superseded them).
// These are events this build has no rule for.
export function unfoldedLines(text, file) {
  const held = new Set();
  const sets = new Set();
  for (const line of file ? file.split('\n') : []) {
    const key = line.slice(0, line.indexOf(' ') >>> 0);
    held.add(key);
    const [, collection, object, action] = key.split('/');
    sets.add(`${collection}/${object}/${action}`);
  }
  const out = [];
  for (const raw of (text ?? '').split('\n')) {
    const line = raw.trim();
    if (!line) continue;
    const space = line.indexOf(' ');
    const key = space < 0 ? line : line.slice(0, space);
    if (held.has(key)) continue;
    const m = KEY.exec(key);
    if (!m) continue;
    if (held.has(`${BigInt(m[1])}/${m[2]}/${m[3]}/${m[4]}/${m[5]}`) || sets.has(`${m[2]}/${m[3]}/${m[4]}`)) continue;
    if (!out.includes(line)) out.push(line);
  }
  return out;
}

// The file with carried lines put in fold order (time, then key), less
// any the log holds by now.
export function withCarried(file, carried) {
  if (!carried?.length) return file;
  const lines = file ? file.split('\n') : [];
  const held = new Set(lines.map((l) => l.slice(0, l.indexOf(' ') >>> 0)));
  const keyOf = (l) => l.slice(0, l.indexOf(' ') >>> 0);
  const more = carried.filter((l) => !held.has(keyOf(l)));
  if (!more.length) return file;
  const time = (l) => BigInt(/^\d*/.exec(l)[0] || '0');
  const all = lines.concat(more);
  all.sort((a, b) => {
    const ta = time(a), tb = time(b);
    if (ta !== tb) return ta < tb ? -1 : 1;
    const ka = keyOf(a), kb = keyOf(b);
    return ka < kb ? -1 : ka > kb ? 1 : 0;
  });
  return all.join('\n');
}

export class Sync {
  constructor({
    state, queries, commands, keychain,
    AwsClient = null,
    fetch = (...args) => globalThis.fetch(...args),
    remotes = { s3: S3Adapter, [VANTRY]: vantry.VantryAdapter },
    debounceMs = 1500, pullEveryMs = 60000, pullGapMs = 5000,
    clock = globalThis, now = () => Date.now(), doc = globalThis.document, win = globalThis.window,
    box = null,
  } = {}) {
    Object.assign(this, { state, queries, commands, keychain, AwsClient, fetch, remotes, debounceMs, pullEveryMs, pullGapMs, clock, now, doc, win, box });
    this.flights = signal({});
    this.steady = (fold) => fold();
    this.onAdopt = null;
    // Asks the reader before a setup link switches the device to another
    // identity and target, given { bucket, endpoint }; answers whether to go
    // on. Nobody to ask means no.
    this.confirmHandoff = async () => false;
    this.debounces = new Map();
    this.running = new Map();
    this.generations = new Map();
    this.unconditional = new Set();
    // Per identity, the passphrase that opened its remote copy this run.
    this.verified = new Map();
    if (commands) commands.onTrack = (identity) => this.schedule(identity);
  }

  settings(identity) {
    return this.state.getConfig(idOf(identity)).sync ?? null;
  }

  // The settings with their secrets opened, as the remote needs them.
  async openSettings(identity) {
    const settings = this.settings(identity);
    if (!settings) return settings;
    const opened = { ...settings };
    for (const [field, unopened] of Object.entries(SECRETS)) {
      if (!isSealed(settings[field])) continue;
      if (!this.box) throw new Error(unopened);
      opened[field] = await this.box.open(settings[field]);
    }
    return opened;
  }

  // Settings of identity `id` as the configuration keeps them: the secrets
  // sealed where a box is given.
  async #sealed(id, settings) {
    const sealed = { ...settings };
    for (const field of Object.keys(SECRETS)) {
      if (typeof settings[field] === 'string') sealed[field] = await sealedOr(this.box, settings[field], `${field}.${id}`);
    }
    return sealed;
  }

  // Writes `config` (sync settings and what goes with them) over identity
  // `id`'s configuration, then forgets the secrets the settings it replaced
  // kept in the credential store that the new ones no longer name.
  async #replaceSettings(id, config) {
    const before = this.settings(id);
    await this.state.updateConfig(id, config);
    await this.#forgetReplaced(before, config.sync);
  }

  // Forgets the secrets that settings `before` kept in the credential
  // store and settings `after` (written in their place) no longer name.
  async #forgetReplaced(before, after) {
    if (!this.box || !before) return;
    for (const field of Object.keys(SECRETS)) {
      if (before[field]?.kept !== after?.[field]?.kept) await this.box.forget(before[field]);
    }
  }

  status(identity) {
    const id = idOf(identity);
    const config = this.state.getConfig(id);
    const flight = this.flights.value[id] ?? {};
    const settings = config.sync ?? null;
    const state = !settings || settings.pending ? 'off' : flight.syncing ? 'syncing' : flight.error ? 'error' : 'idle';
    return {
      state,
      lastSyncedAt: config.syncedAt ?? null,
      error: settings?.pending ? '' : flight.error ?? '',
      reason: flight.reason || settings?.pending || '',
    };
  }

  // The remote for a set of settings, built afresh for every sync.
  remoteFor(settings) {
    const hosted = settings?.provider === VANTRY;
    const Remote = this.remotes[hosted ? VANTRY : 's3'];
    if (!Remote) throw new Error(NO_TARGET);
    const options = hosted ? { fetch: this.fetch } : { awsClient: (o) => new this.AwsClient(o), fetch: this.fetch };
    return new Remote(options, { id: hosted ? VANTRY : 's3', data: settings });
  }

  async configure(identity, { encryption = 'none', passphrase, ...data } = {}) {
    const id = idOf(identity);
    const remote = this.remoteFor(data);
    if (!remote.validate(data)) throw new Error(remote.constructor.REQUIRES);
    await this.keepKey(id, encryption, passphrase);
    const sync = await this.#sealed(id, { ...data, encryption });
    this.#bump(id);
    await this.#replaceSettings(id, { sync, remoteEtag: null, remoteFingerprint: null, carried: null });
    return this.syncNow(identity);
  }

  async disconnect(identity) {
    const id = idOf(identity);
    this.#bump(id);
    this.#setFlight(id, null);
    // An identity this device no longer holds gets no configuration back.
    if (!this.#holds(id)) return;
    await this.keychain.addNone(id);
    await this.#replaceSettings(id, { sync: null, remoteEtag: null, remoteFingerprint: null, carried: null });
  }

  schedule(identity) {
    const id = idOf(identity);
    if (!this.settings(id)) return;
    this.clock.clearTimeout(this.debounces.get(id));
    this.debounces.set(id, this.clock.setTimeout(() => {
      this.debounces.delete(id);
      this.syncNow(identity).catch(() => {});
    }, this.debounceMs));
  }

  // Runs a sync now, or joins the one in flight; a sync asked for while one
  // runs is one follow-up, whose outcome every caller receives.
  syncNow(identity) {
    const id = idOf(identity);
    const running = this.running.get(id);
    if (running) {
      running.again = true;
      return running.promise;
    }
    const flight = { again: false };
    const settle = (outcome, error) => {
      this.running.delete(id);
      if (flight.again) return this.syncNow(identity);
      if (error) throw error;
      return outcome;
    };
    flight.promise = this.#once(identity).then((outcome) => settle(outcome), (error) => settle(null, error));
    this.running.set(id, flight);
    return flight.promise;
  }

  // The passphrase of an encrypted identity, or the empty text.
  async key(identity, settings) {
    if (!settings?.encryption || settings.encryption === 'none') return '';
    const key = await this.keychain.getKey(idOf(identity)).catch(() => null);
    if (!key) throw new Error(NO_PASSPHRASE);
    return key;
  }

  // Keeps the key of a target being configured. The form never gets the
  // passphrase back, so saving again without one keeps the one held.
  async keepKey(id, encryption, passphrase) {
    if (!encryption || encryption === 'none') return this.keychain.addNone(id);
    if (passphrase) return this.keychain.add(encryption, id, passphrase);
    const held = await this.keychain.getKey(id).catch(() => null);
    if (!held) throw new Error(PASSPHRASE_REQUIRED);
    return this.keychain.add(encryption, id, held);
  }

  #bump(id) {
    this.generations.set(id, (this.generations.get(id) ?? 0) + 1);
    this.clock.clearTimeout(this.debounces.get(id));
    this.debounces.delete(id);
    this.unconditional.delete(id);
  }

  #setFlight(id, record) {
    const next = { ...this.flights.peek() };
    if (record) next[id] = record; else delete next[id];
    this.flights.value = next;
  }

  #holds(id) {
    return this.state.ids().includes(id);
  }

  async #once(identity) {
    const id = idOf(identity);
    const settings = this.settings(id);
    if (!settings) return { pulled: false, pushed: false };
    const generation = this.generations.get(id) ?? 0;
    const live = () => {
      if ((this.generations.get(id) ?? 0) !== generation || !this.#holds(id)) throw STALE;
    };
    this.#setFlight(id, { syncing: true, error: '', reason: '' });
    try {
      if (settings.pending) return await this.#retryClosedAccount(identity, settings, live);
      return await this.#cycle(identity, settings, live);
    } catch (error) {
      const stale = error === STALE || (this.generations.get(id) ?? 0) !== generation || !this.#holds(id);
      if (stale) {
        if (this.flights.peek()[id]?.syncing) this.#setFlight(id, { syncing: false, error: '', reason: '' });
        return { pulled: false, pushed: false };
      }
      if (error?.status === 401) {
        await this.disconnect(id);
        const signedOut = failure(SIGNED_OUT, error);
        this.#setFlight(id, { syncing: false, error: SIGNED_OUT, reason: error.reason ?? '', status: 401 });
        throw signedOut;
      }
      this.#setFlight(id, { syncing: false, error: error?.message || 'unknown', reason: error?.reason ?? '', status: error?.status });
      throw error;
    }
  }

  // The read-merge-write cycle of one sync, inside its flight.
  async #cycle(identity, settings, live) {
    const id = idOf(identity);
    const remote = this.remoteFor(await this.openSettings(id));
    const key = await this.key(id, settings);
    const outcome = await this.#mergeAndWrite(identity, remote, key, live);
    live();
    this.#setFlight(id, { syncing: false, error: '', reason: '' });
    await this.state.updateConfig(id, { syncedAt: this.now() });
    return outcome;
  }

  // A sync of a signed-in device whose account was closed: it only reads,
  // to take the account's log over once the service serves it again, and
  // never writes while the account stays closed. Its one ordinary sync
  // runs here inside the flight, not through syncNow, which would wait on
  // this very flight.
  async #retryClosedAccount(identity, settings, live) {
    const id = idOf(identity);
    const open = withoutPending(await this.openSettings(id));
    const reading = await this.#takeOver(identity, open);
    if (reading?.id === id) {
      live();
      const kept = withoutPending(settings);
      await this.state.updateConfig(id, { sync: kept });
      return this.#cycle(identity, kept, live);
    }
    const failed = await this.#configureTaken(reading, open);
    // Taken over but not configured: the identity that waited stays
    // waiting, and the next sync takes over again (importing nothing twice).
    if (failed && this.#holds(id)) throw failed;
    if (this.#holds(id) && this.settings(id)) await this.disconnect(id);
    else this.#setFlight(id, null);
    this.onAdopt?.(reading);
    return { pulled: true, pushed: false };
  }

  async #mergeAndWrite(identity, remote, key, live) {
    const tries = { transport: false };
    for (let left = ATTEMPTS; ;) {
      try {
        const { pulled, condition } = await this.#pull(identity, remote, key, live);
        const pushed = await this.#push(identity, remote, key, condition, live, tries);
        return { pulled, pushed };
      } catch (error) {
        if (error?.readAgain) continue;
        if (!(error?.status === 412 || error?.status === 409 || error?.moved)) throw error;
        if (--left < 1) throw failure(KEPT_CHANGING, error);
      }
    }
  }

  async #pull(identity, remote, key, live) {
    const id = idOf(identity);
    const held = this.state.getConfig(id).remoteEtag ?? undefined;
    // A passphrase typed at the prompt may be wrong, and an unchanged copy
    // would never say so: until one opened the copy this run, the copy is
    // read whole, so that nothing is written under a key nobody else has.
    const unproven = key !== '' && this.verified.get(id) !== key;
    let opened = false;
    const open = async (text) => {
      let plain;
      try {
        plain = await decrypt(key)(text);
      } catch (error) {
        // A passphrase typed at the prompt that does not open the copy is
        // not held for the run: the next sync asks again.
        if (unproven) this.keychain.forget(id);
        throw error;
      }
      opened = isEncrypted(text);
      return plain;
    };
    let answer;
    try {
      answer = await remote.get(identity, open, unproven ? undefined : held);
      if (opened) this.verified.set(id, key);
    } catch (error) {
      if (aboutTheAccount(error)) throw error;
      const message = error?.message ?? String(error);
      if (!NOTHING_THERE.test(message)) throw failure(COULD_NOT_READ + message, error);
      live();
      await this.state.updateConfig(id, { remoteEtag: null, remoteFingerprint: null, carried: null });
      return { pulled: false, condition: { 'if-none-match': '*' } };
    }
    if (answer.status === 304 || (held && answer.etag === held)) {
      return { pulled: false, condition: held ? { 'if-match': held } : null };
    }
    live();
    const body = answer.body ?? '';
    // Folded and on disk before the version says this copy is held.
    await this.steady(() => this.state.importRaw(id, body));
    const carried = unfoldedLines(body, this.queries.eventsToFile(id));
    live();
    await this.state.updateConfig(id, {
      remoteEtag: answer.etag ?? null,
      remoteFingerprint: fingerprint(body),
      carried: carried.length ? carried : null,
    });
    return { pulled: true, condition: answer.etag ? { 'if-match': answer.etag } : null };
  }

  async #push(identity, remote, key, condition, live, tries) {
    const id = idOf(identity);
    const config = this.state.getConfig(id);
    const file = withCarried(this.queries.eventsToFile(id), config.carried);
    const print = fingerprint(file);
    if (print === config.remoteFingerprint) return false;
    live();
    const save = (headers) => remote.save(file, encrypt(key), headers ?? {});
    let answer;
    if (!condition || this.unconditional.has(id)) {
      answer = await save(null);
    } else {
      try {
        answer = await save(condition);
      } catch (error) {
        // The object went away between the read and the write: read again.
        if (error?.status === 404 && condition['if-match']) throw Object.assign(error, { moved: true });
        if (!cannotCondition(error)) throw error;
        // One failure without an answer may be the network: read again and
        // try the condition once more before writing without it.
        if (error instanceof TypeError && !tries.transport) {
          tries.transport = true;
          throw Object.assign(error, { readAgain: true });
        }
        live();
        answer = await save(null);
        this.unconditional.add(id);
      }
    }
    live();
    await this.state.updateConfig(id, { remoteEtag: answer?.etag ?? null, remoteFingerprint: print });
    return true;
  }

  // A setup link for another device of the reader, or '' for an identity
  // without bucket settings (a hosted account hands nothing over).
  async handoffUrl(identity, base) {
    const settings = this.settings(identity);
    if (!settings || settings.provider === VANTRY) return '';
    const key = await this.key(identity, settings);
    const d = this.remoteFor(await this.openSettings(identity)).portableData();
    return `${base}#${encodeHandoff({ t: 's3', d, k: key })}`;
  }

  // Joins this device to the identity a setup link's bucket holds, once the
  // reader confirmed it; answers that identity, now held and syncing, or
  // null when the reader declined (nothing changes then).
  async acceptHandoff(fragment) {
    const payload = decodeHandoff(fragment);
    const d = linkSettings(payload?.d);
    const key = payload?.k ?? '';
    if (payload?.t !== 's3' || !d || typeof key !== 'string') throw new Error(NOT_A_SETUP);
    const remote = this.remoteFor(d);
    if (!remote.validate(d)) throw new Error(NOT_A_SETUP);
    if (!(await this.confirmHandoff({ bucket: remote.data.bucket, endpoint: remote.data.endpoint }))) return null;
    const answer = await remote.get(null, decrypt(key), undefined);
    const body = answer.body ?? '';
    const owner = ownerOf(body);
    if (!owner) throw new Error(NO_LOG);
    if (key) this.verified.set(owner, key);
    await this.#fold(owner, body);
    const encryption = d.encryption ?? 'none';
    await this.keepKey(owner, encryption, key);
    const sync = await this.#sealed(owner, { ...d, encryption });
    this.#bump(owner);
    const carried = unfoldedLines(body, this.queries.eventsToFile(owner));
    await this.#replaceSettings(owner, {
      sync,
      remoteEtag: answer.etag ?? null,
      remoteFingerprint: fingerprint(body),
      carried: carried.length ? carried : null,
    });
    // The device reads this identity from now on: no other one of it goes
    // on syncing to where it synced before.
    for (const other of this.queries.allIdentities()) {
      if (other.id !== owner && this.settings(other)) await this.disconnect(other);
    }
    await this.dropUntouched(owner);
    return this.queries.allIdentities().find((i) => i.id === owner) ?? null;
  }

  // Asks the hosted service to mail a six-digit code to `email`.
  sendCode(email, baseUrl) {
    return vantry.sendCode(email, baseUrl, this.fetch);
  }

  // Signs this device in to the hosted account of `email` with a mailed
  // code, taking over the account's identity when its log belongs to
  // another one (carrying over what the reader wrote here). Answers the
  // identity the device reads from now on. A closed account signs in all
  // the same and waits, reading only, until it is open again.
  async signIn(identity, { email, code, device, baseUrl } = {}) {
    if (!idOf(identity)) throw new Error(NO_IDENTITY);
    if (this.settings(identity) && this.settings(identity).provider !== VANTRY) throw new Error(ON_A_BUCKET);
    const answer = await vantry.signIn({ email, code, device, baseUrl }, this.fetch);
    let settings = {
      provider: VANTRY, baseUrl: vantry.withDefaults({ baseUrl }).baseUrl, email, accountId: answer.id, token: answer.token,
    };
    let reading = identity;
    try {
      reading = await this.#takeOver(identity, settings);
    } catch (error) {
      if (error?.reason !== CLOSED) throw error;
      settings = { ...settings, pending: CLOSED };
    }
    const failed = await this.#configureTaken(reading, settings);
    if (failed) {
      // Once taken over, the device reads the account's identity whatever
      // happened after: the one it read before may be gone.
      if (idOf(reading) !== idOf(identity)) this.onAdopt?.(reading);
      throw failed;
    }
    return reading;
  }

  // Erases the hosted account on the service, then signs this device out.
  // A refusal leaves the device signed in, since nothing was erased; but a
  // token the service no longer takes (401) signs it out, as a sync would.
  async deleteAccount(identity) {
    const settings = await this.openSettings(identity);
    if (settings?.provider !== VANTRY) throw new Error(vantry.REQUIRES);
    try {
      await vantry.deleteAccount(vantry.withDefaults(settings), this.fetch);
    } catch (error) {
      if (error?.status === 401) await this.disconnect(identity);
      throw error;
    }
    await this.disconnect(identity);
  }

  // Configures an identity just taken over. A first sync that fails after
  // the settings were stored is the status line's to tell; answers the
  // failure that came before they were stored, or null.
  async #configureTaken(identity, settings) {
    try {
      await this.configure(identity, settings);
      return null;
    } catch (error) {
      const stored = this.settings(identity);
      return stored?.provider === VANTRY && stored.accountId === settings.accountId ? null : error;
    }
  }

  // The identity that owns the account's log, from `identity`: the device's
  // own when the account is empty or already holds it, else the log's
  // owner, adopted with what the reader wrote under `identity` carried in.
  async #takeOver(identity, settings) {
    let body;
    try {
      body = (await this.remoteFor(settings).get(null, passThrough(), undefined)).body ?? '';
    } catch (error) {
      if (NOTHING_THERE.test(error?.message ?? '')) return identity;
      throw error;
    }
    const owner = ownerOf(body);
    if (!owner || owner === idOf(identity)) return identity;
    await this.#fold(owner, body);
    await this.state.importRaw(owner, this.queries.eventsToCarry(identity, owner));
    await this.dropUntouched(owner);
    return this.queries.allIdentities().find((i) => i.id === owner) ?? null;
  }

  // Folds a log's text into the identity `owner`, made empty first when
  // this device does not hold it.
  async #fold(owner, body) {
    if (!this.#holds(owner)) this.state.createDB(owner, {});
    await this.state.importRaw(owner, body);
  }

  // Deletes every identity other than `keep` that holds nothing of the
  // reader's: only what its first start made, or what was carried into `keep`.
  async dropUntouched(keep) {
    const kept = new Set(this.state.findAllEvents(keep).map((e) => e.key));
    for (const id of this.state.ids()) {
      if (id === keep) continue;
      const untouched = this.state.findAllEvents(id).every((e) => kept.has(e.key) || e.collection === 'identities' ||
        (e.collection === 'addons' && e.action === 'install' && e.objectId === DEFAULT_ADDON.manifest.id) ||
        (e.collection === 'stories' && e.action === 'create' && e.objectId === `notes-${id}`));
      if (!untouched) continue;
      const settings = this.settings(id);
      await this.state.deleteDB(id).then(() => this.#forgetReplaced(settings, null), () => {});
    }
  }

  // Pulls for the identity read now: on coming back to the window, coming
  // back online, a clock while the window shows, and whenever asked. A
  // burst of asks within the rest after a pull is one pull when it ends.
  pullWhileOpen(current) {
    let rest = null;
    let wanted = false;
    let stopped = false;
    const pull = ({ now = false } = {}) => {
      if (stopped || this.doc?.visibilityState === 'hidden') return;
      const who = current();
      const id = idOf(who);
      if (!id || !this.settings(id) || this.running.has(id)) return;
      if (rest !== null && !now) {
        wanted = true;
        return;
      }
      this.clock.clearTimeout(rest);
      rest = null;
      this.syncNow(who).catch(() => {}).finally(() => {
        if (stopped) return;
        rest = this.clock.setTimeout(() => {
          rest = null;
          if (wanted) {
            wanted = false;
            pull();
          }
        }, this.pullGapMs);
      });
    };
    const onSignal = () => pull();
    this.doc?.addEventListener?.('visibilitychange', onSignal);
    this.win?.addEventListener?.('focus', onSignal);
    this.win?.addEventListener?.('online', onSignal);
    const every = this.clock.setInterval(onSignal, this.pullEveryMs);
    return {
      pull,
      stop: () => {
        stopped = true;
        wanted = false;
        this.clock.clearTimeout(rest);
        this.clock.clearInterval(every);
        this.doc?.removeEventListener?.('visibilitychange', onSignal);
        this.win?.removeEventListener?.('focus', onSignal);
        this.win?.removeEventListener?.('online', onSignal);
      },
    };
  }
}
