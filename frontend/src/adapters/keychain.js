// The passphrase keychain: per identity, the encryption strategy and, for
// the `store` strategy, the passphrase. The store holds `none`, `ask` or
// the passphrase sealed by the device's secret box under the identity id
// (named `passphrase.<id>` where the box keeps it in the system's
// credential store, which forgets it once the entry holds anything else; a
// passphrase as plain text, as earlier builds kept it, still reads); the
// memory map, filled as entries are added or read, wins for the rest of
// the run.
import { LocalDB } from './local-db.js';
import { isSealed, SecretBox, sealedOr } from './secret-box.js';

export const NAME = 'tovanelbooks-keychain-v1';
const QUESTION = 'What is the password?';
export const MARKER = 'That passphrase cannot be stored. Choose another one.';

export class KeychainAdapter {
  // `prompt` asks the reader for a passphrase (answering null when they
  // decline); `open` gives the store by name.
  constructor({ prompt, name = NAME, open = (n) => LocalDB.createInstance({ name: n }), box = new SecretBox({ open }) } = {}) {
    this.prompt = prompt;
    this.store = open(name);
    this.box = box;
    this.memory = new Map();
  }

  add(strategy, id, key) {
    if (strategy === 'ask') return this.addAsk(id, key);
    if (strategy === 'store') return this.addStore(id, key);
    return this.addNone(id);
  }

  async addAsk(id, key) {
    const passphrase = key ?? await this.prompt(QUESTION);
    await this.#put(id, 'ask');
    this.memory.set(id, passphrase);
  }

  // A passphrase that reads as one of the markers would come back as that
  // marker after a restart, so it is refused.
  async addStore(id, key) {
    const passphrase = key ?? await this.prompt(QUESTION);
    if (passphrase === 'none' || passphrase === 'ask') throw new Error(MARKER);
    await this.#put(id, await sealedOr(this.box, passphrase, `passphrase.${id}`));
    this.memory.set(id, passphrase);
  }

  async addNone(id) {
    await this.#put(id, 'none');
    this.memory.set(id, '');
  }

  // Writes an entry, then forgets the credential store's copy of the
  // passphrase it replaced unless the new entry names that very copy.
  async #put(id, value) {
    const before = await this.store.getItem(id).catch(() => null);
    await this.store.setItem(id, value);
    if (before?.kept !== undefined && before.kept !== value?.kept) await this.box?.forget(before);
  }

  // Forgets the passphrase held for this run, so the next getKey reads the
  // store again (and asks again for `ask`): used when it did not open the log.
  forget(id) {
    this.memory.delete(id);
  }

  async getKey(id) {
    if (this.memory.has(id)) return this.memory.get(id);
    const value = await this.store.getItem(id);
    if (isSealed(value)) {
      const key = await this.box.open(value);
      this.memory.set(id, key);
      return key;
    }
    if (typeof value !== 'string') throw new Error('No key.');
    let key = value;
    if (value === 'none') key = '';
    else if (value === 'ask') key = await this.prompt(QUESTION);
    this.memory.set(id, key);
    return key;
  }
}
