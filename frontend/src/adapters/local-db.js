// LocalDB: a small asynchronous key-value table per name, over IndexedDB.
// Each database holds one object store, "keyvaluepairs", with no key path.
// Opening is lazy and happens once; every operation waits on that one
// pending open and only then starts its own transaction, so operations
// reach the database in the order they were called even when nobody waits
// for the one before.
const STORE = 'keyvaluepairs';

export class LocalDB {
  static createInstance({ name, indexedDB = globalThis.indexedDB }) {
    return new LocalDB(name, indexedDB);
  }

  constructor(name, indexedDB) {
    this.name = name;
    this.indexedDB = indexedDB;
    this.opening = null;
  }

  #open() {
    this.opening ??= new Promise((resolve, reject) => {
      const request = this.indexedDB.open(this.name, 1);
      request.onupgradeneeded = () => request.result.createObjectStore(STORE);
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    return this.opening;
  }

  // Runs `work` (store, answer) in a transaction of its own; settles when
  // the transaction completes, with what `work` answered.
  async #run(mode, work) {
    const db = await this.#open();
    return new Promise((resolve, reject) => {
      const tx = db.transaction(STORE, mode);
      let result;
      tx.oncomplete = () => resolve(result);
      tx.onerror = () => reject(tx.error);
      tx.onabort = () => reject(tx.error ?? new Error(`${this.name}: transaction aborted`));
      try {
        work(tx.objectStore(STORE), (value) => { result = value; });
        // A write commits at once rather than when the event loop next
        // idles, so a page closed right after a change keeps it.
        if (mode === 'readwrite') tx.commit?.();
      } catch (error) {
        // A value that cannot be cloned throws here; nothing is stored.
        tx.onabort = tx.onerror = null;
        try { tx.abort(); } catch { /* already finished */ }
        reject(error);
      }
    });
  }

  getItem(key) {
    return this.#run('readonly', (store, answer) => {
      const request = store.get(key);
      request.onsuccess = () => answer(request.result ?? null);
    });
  }

  setItem(key, value) {
    return this.#run('readwrite', (store, answer) => {
      store.put(value, key);
      answer(value);
    });
  }

  removeItem(key) {
    return this.#run('readwrite', (store) => { store.delete(key); });
  }

  clear() {
    return this.#run('readwrite', (store) => { store.clear(); });
  }

  keys() {
    return this.#run('readonly', (store, answer) => {
      const request = store.getAllKeys();
      request.onsuccess = () => answer(request.result);
    });
  }

  // Reads every key and value in one transaction, so the lists match pair
  // for pair, then calls `callback` (value, key) in ascending key order.
  async iterate(callback) {
    const [keys, values] = await this.#run('readonly', (store, answer) => {
      const pair = [[], []];
      const keyRequest = store.getAllKeys();
      const valueRequest = store.getAll();
      keyRequest.onsuccess = () => { pair[0] = keyRequest.result; };
      valueRequest.onsuccess = () => { pair[1] = valueRequest.result; };
      answer(pair);
    });
    keys.forEach((key, i) => callback(values[i], key));
  }

  // Closes this instance's connection, then deletes the database. The
  // platform's delete waits for every open connection, this one included,
  // so closing first matters. A later operation opens afresh.
  async dropInstance() {
    const opening = this.opening;
    this.opening = null;
    if (opening) (await opening).close();
    await new Promise((resolve, reject) => {
      const request = this.indexedDB.deleteDatabase(this.name);
      request.onsuccess = () => resolve();
      request.onerror = () => reject(request.error);
    });
  }
}
