// Seals secrets kept in this browser's storage: AES-256-GCM under a key
// that Web Crypto made non-extractable and that only this origin's
// IndexedDB holds. Script can use the key but never read its bytes, so a
// copy of the stored records (a backup, a synced profile folder read as
// files, a leaked export) does not give the secrets away.
//
// A sealed record: { sealed: 1, iv: <12 bytes, Base64>, data: <ciphertext
// with its tag, Base64> }. The key lives under KEY in its own database.
//
// In the desktop program, whose bridge object offers the system's
// credential store (`secrets`), a secret that comes with a name is kept
// there instead and its record holds only the name: { sealed: 1, kept:
// <name> }. Where that store cannot be reached, secrets are sealed as
// above; a record of either kind, or a plain text from an earlier build,
// still opens, and moves to the credential store when it is next written.
import { fromBase64, toBase64 } from '../queries/crypt.js';
import { LocalDB } from './local-db.js';

export const NAME = 'tovanelbooks-secrets-v1';
const KEY = 'key';
export const UNREADABLE = 'A secret kept on this device can no longer be read.';
export const OUT_OF_REACH = 'The keyring that holds this device\'s secrets cannot be reached. Unlock it and try again.';

export const isSealed = (value) => value !== null && typeof value === 'object' && value.sealed === 1;

// `text` sealed by `box` under `name`, or as it is where there is no box or
// the platform cannot keep its key (a web view whose storage refuses key
// objects): the secret is then kept as earlier builds kept it, rather than
// not at all.
export async function sealedOr(box, text, name) {
  if (!box) return text;
  return box.seal(text, name).catch(() => text);
}

export class SecretBox {
  // `shell` is the desktop program's credential store (store, read and
  // remove by name, each a promise), or null.
  constructor({
    name = NAME, open = (n) => LocalDB.createInstance({ name: n }), subtle = globalThis.crypto?.subtle,
    shell = globalThis.__TOVANEL__?.secrets ?? null,
  } = {}) {
    this.store = open(name);
    this.subtle = subtle;
    this.shell = shell;
    this.key = null;
  }

  // The device's key, made on first use. Read back after it is written, so
  // two pages that made one at once both seal with the one that stayed.
  #key() {
    this.key ??= (async () => {
      const held = await this.store.getItem(KEY);
      if (held) return held;
      const made = await this.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
      await this.store.setItem(KEY, made);
      return (await this.store.getItem(KEY)) ?? made;
    })();
    this.key.catch(() => { this.key = null; });
    return this.key;
  }

  // A record of `text`: kept in the credential store under `name` where
  // there is one that takes it, else sealed here.
  async seal(text, name) {
    if (this.shell && name) {
      try {
        await this.shell.store(name, text);
        return { sealed: 1, kept: name };
      } catch {
        // Out of reach, or a secret it does not take: sealed here instead.
      }
    }
    const iv = globalThis.crypto.getRandomValues(new Uint8Array(12));
    const data = await this.subtle.encrypt({ name: 'AES-GCM', iv }, await this.#key(), new TextEncoder().encode(text));
    return { sealed: 1, iv: toBase64(iv), data: toBase64(new Uint8Array(data)) };
  }

  async open(record) {
    if (typeof record.kept === 'string') return this.#read(record.kept);
    try {
      const plain = await this.subtle.decrypt({ name: 'AES-GCM', iv: fromBase64(record.iv) }, await this.#key(), fromBase64(record.data));
      return new TextDecoder().decode(plain);
    } catch {
      throw new Error(UNREADABLE);
    }
  }

  async #read(name) {
    if (!this.shell) throw new Error(UNREADABLE);
    let text;
    try {
      text = await this.shell.read(name);
    } catch {
      throw new Error(OUT_OF_REACH);
    }
    if (typeof text !== 'string') throw new Error(UNREADABLE);
    return text;
  }

  // Removes from the credential store what `record` keeps there, if
  // anything. A store out of reach keeps it: the caller drops the record
  // that named it all the same.
  async forget(record) {
    if (!this.shell || !isSealed(record) || typeof record.kept !== 'string') return;
    await this.shell.remove(record.kept).catch(() => {});
  }
}
