// Gives the core its device: the clock, UUIDs, the console, and the local
// databases. The core issues writes in call order and never waits; they go
// to LocalDB at once, which lands them in that order per database. The
// core never reads a database back, so `readAll` serves the one restore.
import { LocalDB } from '../adapters/local-db.js';

export function createPersistence({
  open = (name) => LocalDB.createInstance({ name }),
  now = () => Date.now(),
  uuid = () => crypto.randomUUID(),
  onChange = () => {},
} = {}) {
  const databases = new Map();
  const db = (name) => {
    if (!databases.has(name)) databases.set(name, open(name));
    return databases.get(name);
  };
  let watching = null;
  // A write nobody waits for must not surface as an unhandled failure;
  // one a caller watches still fails for that caller.
  const issue = (promise) => {
    watching?.push(promise);
    promise.catch(() => {});
  };

  const host = {
    now,
    uuid,
    diagnose: (message) => console.warn(message),
    changed: () => onChange(),
    put: (name, key, value) => issue(db(name).setItem(key, value)),
    putRecord: (name, key, json) => issue(db(name).setItem(key, JSON.parse(json))),
    remove: (name, key) => issue(db(name).removeItem(key)),
    clear: (name) => issue(db(name).clear()),
    drop: (name) => issue(db(name).dropInstance()),
  };

  return {
    host,
    // Runs `work` and answers [its result, the settling of every write it
    // issued].
    watch(work) {
      const outer = watching;
      watching = [];
      try {
        const result = work();
        return [result, Promise.all(watching).then(() => undefined)];
      } finally {
        watching = outer;
      }
    },
    // Every [key, value] of a database, in key order.
    async readAll(name) {
      const pairs = [];
      await db(name).iterate((value, key) => pairs.push([key, value]));
      return pairs;
    },
  };
}
