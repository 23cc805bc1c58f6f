// The state store: every identity's event log on this device and its
// folded state, held by the core. Views read it through queries; the
// `revision` signal changes after every change of the state, so a view
// that read a query re-reads when the state moves on.
import { batch, signal } from '@preact/signals-core';

import { loadCore } from '../core.js';
import { createPersistence } from './persistence.js';

const core = await loadCore();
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
    this.core = new core.StateCore(this.persistence.host);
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
  async restore() {
    const configs = await this.persistence.readAll(this.name);
    const logs = await Promise.all(configs.map(([id]) => this.persistence.readAll(`${this.name}-${id}`)));
    const manifest = configs.map(([id, config], i) => [String(id), config ?? {}, logs[i].length]);
    const frames = logs.flat().map(([key, value]) => frame(String(key)) + frame(value)).join('');
    this.change(() => this.core.restore(JSON.stringify(manifest), frames));
  }
}

export { MultipleEventStore as MultiEventStore };
