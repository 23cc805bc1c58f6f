// Version stores: one named store of fetched files per add-on version, all
// kept in the "bible-files" key-value database. A store offers the part of
// the Cache Storage interface that the Bible loader uses (match, put, keys),
// so a plain Cache Storage or a test double can stand in for it.
//
// Key: store name, a line feed, the file's absolute address. No store name
// or address holds a line feed, so a key splits back at the first one.
// Value: { bytes, type }: the body exactly as received and its content type.

const SEP = '\n';

// "bible-<id>@<version>", the version percent-encoded (an empty version
// gives "bible-<id>@"). An older build kept one store "bible-<id>".
export function storeName(id, version) {
  return `bible-${id}@${encodeURIComponent(String(version ?? ''))}`;
}

// Whether `name` is a store of add-on `id`: its older build's, or a version's.
export function isStoreOf(name, id) {
  return name === `bible-${id}` || name.startsWith(`bible-${id}@`);
}

function absolute(address, base) {
  return new URL(typeof address === 'string' ? address : address.url, base).href;
}

// The store collection over a key-value database `db` (getItem, setItem,
// removeItem, keys). Relative addresses are made absolute against `base`.
export function idbStores(db, base = globalThis.location?.href) {
  async function keysOf(name) {
    const prefix = name + SEP;
    return (await db.keys()).filter((k) => k.startsWith(prefix));
  }
  function open(name) {
    const key = (address) => name + SEP + absolute(address, base);
    return {
      async match(address) {
        const value = await db.getItem(key(address));
        if (!value) return undefined;
        return new Response(value.bytes, value.type ? { headers: { 'content-type': value.type } } : {});
      },
      async put(address, response) {
        const bytes = await response.arrayBuffer();
        await db.setItem(key(address), { bytes, type: response.headers.get('content-type') ?? '' });
        return bytes.byteLength;
      },
      async keys() {
        return (await keysOf(name)).map((k) => k.slice(name.length + 1));
      },
    };
  }
  return {
    async open(name) {
      return open(name);
    },
    async keys() {
      const names = (await db.keys()).map((k) => k.slice(0, k.indexOf(SEP)));
      return [...new Set(names)];
    },
    async delete(name) {
      const keys = await keysOf(name);
      await Promise.all(keys.map((k) => db.removeItem(k)));
      return keys.length > 0;
    },
  };
}

// Moves an older build's copies ("bible-*" caches) out of Cache Storage
// into `stores`. All or nothing: on any failure the copies made are
// deleted again, the caches stay, and the promise fails.
export async function migrate(stores, caches, base = globalThis.location?.href) {
  if (!caches) return;
  let names;
  try {
    names = (await caches.keys()).filter((n) => n.startsWith('bible-'));
  } catch {
    return;
  }
  if (!names.length) return;
  try {
    for (const name of names) {
      const cache = await caches.open(name);
      const store = await stores.open(name);
      const requests = await cache.keys();
      for (const request of requests) await store.put(request, await cache.match(request));
      const held = new Set(await store.keys());
      for (const request of requests) {
        if (!held.has(absolute(request, base))) throw new Error(`${name}: ${request.url} did not copy`);
      }
    }
  } catch (error) {
    // Half a library is worse than none.
    await Promise.all(names.map((n) => stores.delete(n).catch(() => {})));
    throw error;
  }
  await Promise.all(names.map((n) => caches.delete(n).catch(() => {})));
}

// The store collection the loader is given. Without a database (`db`, or
// IndexedDB to open "bible-files" in): the Cache
// Storage, or null (nothing kept, no downloads). Otherwise the database
// stores, after a one-time move out of Cache Storage that every call waits
// for; when the move fails, this run reads the caches (still whole).
export function createBibleStore({
  db,
  caches = globalThis.caches,
  indexedDB = globalThis.indexedDB,
  base = globalThis.location?.href,
} = {}) {
  if (!db && !indexedDB) return caches ?? null;
  const stores = idbStores(db ?? openKeyValue(indexedDB, 'bible-files'), base);
  let target = null;
  const ready = () =>
    (target ??= migrate(stores, caches, base).then(
      () => stores,
      (error) => {
        console.warn('bible-store: the move out of Cache Storage failed; it runs again at the next start', error);
        return caches ?? stores;
      },
    ));
  return {
    open: async (name) => (await ready()).open(name),
    keys: async () => (await ready()).keys(),
    delete: async (name) => (await ready()).delete(name),
  };
}

// A minimal key-value table over IndexedDB (one object store
// "keyvaluepairs", opened once, lazily) for when no database is handed in.
export function openKeyValue(indexedDB, name) {
  let opening = null;
  const connection = () =>
    (opening ??= new Promise((resolve, reject) => {
      const request = indexedDB.open(name, 1);
      request.onupgradeneeded = () => request.result.createObjectStore('keyvaluepairs');
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    }));
  async function run(mode, act) {
    const tx = (await connection()).transaction('keyvaluepairs', mode);
    const request = act(tx.objectStore('keyvaluepairs'));
    return new Promise((resolve, reject) => {
      tx.oncomplete = () => resolve(request.result);
      tx.onerror = tx.onabort = () => reject(tx.error ?? request.error);
    });
  }
  return {
    getItem: async (key) => (await run('readonly', (s) => s.get(key))) ?? null,
    setItem: async (key, value) => (await run('readwrite', (s) => s.put(value, key)), value),
    removeItem: async (key) => void (await run('readwrite', (s) => s.delete(key))),
    keys: () => run('readonly', (s) => s.getAllKeys()),
  };
}
