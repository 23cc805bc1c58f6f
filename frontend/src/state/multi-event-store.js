// The state store: every identity's event log on this device and its
// folded state, held by the core. Views read it through queries; the
// `revision` signal changes after every change of the state, so a view
// that read a query re-reads when the state moves on.
import { batch, signal } from '@preact/signals-core';

import { core, loadCore } from '../core.js';
import { createPersistence } from './persistence.js';
// "<length>:<text>" with the length in UTF-16 units, or "-" for null.
function frame(value) {
  if (value === null || value === undefined) return '-';
  const text = typeof value === 'string' ? value : JSON.stringify(value);
  return `${text.length}:${text}`;
}

export class MultipleEventStore {
  constructor({ persistence, ...options } = {}) {
    this.name = 'tovanelbooks';
    this.revision = signal(0);
    this.persistence = persistence ?? createPersistence({ ...options, onChange: () => { this.revision.value++; } });
    // The folded state in the core: made here when the core has already
    // loaded, else by `restore`, which waits for it. Until then the store
    // is not open and every read or write throws.
    this.opened = core ? new core.StateCore(this.persistence.host) : null;
  }

  // Whether the store holds the core's state yet.
  isOpen() {
    return this.opened !== null;
  }

  // The core's state object; throws an error of kind `not-open` before the
  // store has it.
  get core() {
    if (this.opened) return this.opened;
    throw Object.assign(new Error('The state store is not open yet.'), { kind: 'not-open' });
  }

  // Runs a change of the core inside one batch, so that views re-read once,
  // after the core has finished, and never in the middle of it.
  change(work) {
    return batch(work);
  }

  createDB(id = '', config = {}) {
    return this.change(() => this.core.createDB(id ?? '', JSON.stringify(config ?? {})));
  }

  deleteDB(id) {
    const [, written] = this.persistence.watch(() => this.change(() => this.core.deleteDB(id)));
    return written;
  }

  // The ids of every identity held, in the order their logs were opened.
  ids() {
    this.revision.value;
    return JSON.parse(this.core.ids());
  }

  getConfig(id) {
    this.revision.value;
    return JSON.parse(this.core.getConfig(id));
  }

  // The record is copied to plain data through JSON: an observable wrapper
  // or a function would make the whole record fail to save.
  setConfig(id, config) {
    const [, written] = this.persistence.watch(() => this.change(() => this.core.setConfig(id, JSON.stringify(config ?? {}))));
    return written;
  }

  updateConfig(id, changes) {
    const [, written] = this.persistence.watch(() => this.change(() => this.core.updateConfig(id, JSON.stringify(changes ?? {}))));
    return written;
  }

  track(id, collection, objectId, action, data = {}) {
    return JSON.parse(this.change(() => this.core.track(id, collection, objectId ?? '', action, JSON.stringify(data ?? {}))));
  }

  // Settles once every write of the merge has landed: what a sync records
  // about the remote copy must never run ahead of the log it describes.
  async importRaw(id, text) {
    const [, written] = this.persistence.watch(() => this.change(() => this.core.importRaw(id, text ?? '')));
    await written;
  }

  findAllEvents(id = '') {
    this.revision.value;
    return JSON.parse(this.core.findAllEvents(id));
  }

  findAll(id, collection) {
    this.revision.value;
    return JSON.parse(this.core.findAll(id ?? '', collection));
  }

  findAllWithDeleted(id, collection) {
    this.revision.value;
    return JSON.parse(this.core.findAllWithDeleted(id ?? '', collection));
  }

  findById(id, collection, objectId) {
    this.revision.value;
    return JSON.parse(this.core.findById(id ?? '', collection, objectId));
  }

  // Reads the configuration database and every log it names, and folds them.
  // The databases are read while the core is still loading; the store is
  // open once the core is there, even when the databases cannot be read.
  async restore() {
    const reading = (async () => {
      const configs = await this.persistence.readAll(this.name);
      return [configs, await Promise.all(configs.map(([id]) => this.persistence.readAll(`${this.name}-${id}`)))];
    })();
    reading.catch(() => {}); // answered below, after the core
    const loaded = await loadCore();
    if (!this.opened) {
      this.opened = new loaded.StateCore(this.persistence.host);
      this.revision.value++; // what was read before the store opened is read again
    }
    const [configs, logs] = await reading;
    const manifest = configs.map(([id, config], i) => [String(id), config ?? {}, logs[i].length]);
    const frames = logs.flat().map(([key, value]) => frame(String(key)) + frame(value)).join('');
    this.change(() => this.core.restore(JSON.stringify(manifest), frames));
  }
}

export { MultipleEventStore as MultiEventStore };
