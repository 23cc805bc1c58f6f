// The Bible loader: the one place where add-on files are fetched, kept and
// read. Each version of an add-on has a store of its own,
// "bible-<id>@<version>", holding its manifest, its books and its map under
// their plain addresses. A new version fills its own store beside the old
// one and becomes the one read when its manifest goes in, last; so a
// manifest never pairs with the books of another version.
import { core } from './core.js';
import { createBibleStore, isStoreOf, storeName } from './adapters/bible-store.js';
import { installable as checkInstall, TYPES } from './queries/addon.js';

export const RECENT = 5;

const REACH = 'Could not reach that URL. The site must allow this app to read it (CORS).';
const NOT_MANIFEST = 'That is not an addon manifest.';

// A file beside its manifest: resolved by the rules of relative addresses
// against an http(s) manifest address, else by replacing what follows the
// manifest address's last "/".
export function resolveFile(manifestUrl, file) {
  if (/^https?:/i.test(manifestUrl)) return new URL(file, manifestUrl).href;
  return manifestUrl.slice(0, manifestUrl.lastIndexOf('/') + 1) + file;
}

// A book's file name: the manifest's pattern with the first {book} replaced.
export function bookFile(manifest, bookId) {
  return (manifest.files ?? '{book}.json').replace('{book}', bookId);
}

// Every verse's plain text in a parsed book: per chapter, verse -> text.
export function verseTexts(book) {
  return (book?.chapters ?? []).map((items) => new Map((items ?? [])
    .filter((item) => item.v !== undefined).map((item) => [item.v, core.plainText(item.html)])));
}

// The plain text of one verse of a parsed book, or '' when the chapter or
// verse is not there.
export function verseText(book, chapter, verse) {
  const item = book?.chapters?.[chapter - 1]?.find?.((i) => i.v === verse);
  return item ? core.plainText(item.html) : '';
}

// A book's name for tight places ("1 Sam", "Gen"); the whole name when that
// is no longer.
export function shortName({ id, name }) {
  return core.shortName(id, name);
}

function deepFreeze(value) {
  if (value && typeof value === 'object') {
    Object.values(value).forEach(deepFreeze);
    Object.freeze(value);
  }
  return value;
}

async function gunzip(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
  return new Response(stream).text();
}

export function createBible({
  fetch: fetchFn = (...args) => globalThis.fetch(...args),
  store = createBibleStore(),
  installable = checkInstall,
  base = globalThis.location?.href,
} = {}) {
  const versions = new Map();  // id -> Promise<{ name, manifest } | null>
  const addresses = new Map(); // id -> manifest address
  const recent = new Map();    // "<store> <address>" -> Promise<book>, oldest first
  const warming = new Map();   // id -> Promise<{ name, manifest } | null> read by warm(), until versionOf takes it

  const addressOf = (id) => addresses.get(id) ?? `bible/${id}/addon.json`;
  const absolute = (address) => (base ? new URL(address, base).href : address);

  // Every network read asks the server to revalidate.
  async function fetchOk(address) {
    const response = await fetchFn(address, { cache: 'no-cache' });
    if (!response.ok) throw new Error(`${address}: ${response.status}`);
    return response;
  }

  async function openStore(name) {
    if (!store) return null;
    try {
      return await store.open(name);
    } catch {
      return null;
    }
  }

  // The stored answer, or a fetched one (a copy kept when there is a store).
  async function readThrough(s, address) {
    const stored = s && (await s.match(address));
    if (stored) return stored;
    const response = await fetchOk(address);
    if (s) await s.put(address, response.clone());
    return response;
  }

  async function parse(manifest, response, address) {
    const bytes = await response.arrayBuffer();
    const plain = () => JSON.parse(new TextDecoder().decode(bytes));
    if (manifest.compression !== 'gzip') return plain();
    if (typeof DecompressionStream === 'undefined') throw new Error('This browser cannot decompress addon files.');
    try {
      return JSON.parse(await gunzip(bytes));
    } catch {
      // A host that sets Content-Encoding hands over plain JSON.
      try {
        return plain();
      } catch {
        throw new Error(`${address}: not a readable file`);
      }
    }
  }

  async function fetchManifest(url) {
    let manifest, response;
    try {
      const fetched = await fetchOk(url);
      response = fetched.clone();
      manifest = await fetched.json();
    } catch {
      throw new Error(REACH);
    }
    const shaped =
      manifest && typeof manifest === 'object' && !Array.isArray(manifest) &&
      (manifest.type === 'translation' ? Array.isArray(manifest.books) : TYPES.includes(manifest.type));
    if (!shaped) throw new Error(NOT_MANIFEST);
    await installable(manifest, url);
    return { manifest, response };
  }

  // The version entry { name, manifest } with `url` set to the record's
  // address and the map, when it names one, read through the same store.
  async function entry(name, manifest, s, url) {
    const seen = { ...manifest, url };
    if (manifest.versificationMap) {
      try {
        const response = await readThrough(s, resolveFile(url, manifest.versificationMap));
        seen.verseMap = deepFreeze(await response.json());
      } catch {
        // Unread: the numbering counts as unknown.
      }
    }
    return { name, manifest: seen };
  }

  // The add-on's stores, the older build's "bible-<id>" last.
  async function storesOf(id) {
    if (!store) return [];
    const names = (await store.keys()).filter((n) => isStoreOf(n, id));
    return [...names.filter((n) => n !== `bible-${id}`), ...names.filter((n) => n === `bible-${id}`)];
  }

  // The version of `id` that this device's stores hold, or null; asks
  // nothing of the network.
  async function storedVersion(id) {
    const url = addressOf(id);
    for (const name of await storesOf(id)) {
      const s = await openStore(name);
      const stored = s && (await s.match(url));
      if (stored) return entry(name, await stored.json(), s, url);
    }
    return null;
  }

  async function lookUp(id) {
    const url = addressOf(id);
    try {
      const stored = await storedVersion(id);
      if (stored) return stored;
      const { manifest, response } = await fetchManifest(url);
      const name = storeName(id, manifest.version);
      const s = await openStore(name);
      if (s) await s.put(url, response);
      return await entry(name, manifest, s, url);
    } catch {
      return null;
    }
  }

  // The version in use, looked up once and remembered; `retry` looks up a
  // remembered "not here" once more.
  async function versionOf(id, { retry = false } = {}) {
    const early = warming.get(id);
    if (early) {
      const version = await early;
      if (warming.get(id) === early) {
        warming.delete(id);
        if (version && !versions.has(id)) versions.set(id, Promise.resolve(version));
      }
    }
    const known = versions.get(id);
    if (known) {
      if (!retry || (await known) !== null || versions.get(id) !== known) return versions.get(id);
    }
    const pending = lookUp(id);
    versions.set(id, pending);
    return pending;
  }

  function register(id, url) {
    if (!url || addressOf(id) === url) return;
    addresses.set(id, url);
    versions.delete(id);
    warming.delete(id);
  }

  async function versionOrThrow(id) {
    const version = await versionOf(id);
    if (!version) throw new Error(`${id} is not on this device`);
    return version;
  }

  // Book `bookId` of `version` (of `translationId`), parsed; the last few
  // read stay at hand.
  function readBook({ name, manifest }, translationId, bookId) {
    const address = resolveFile(addressOf(translationId), bookFile(manifest, bookId));
    const key = `${name} ${address}`;
    let pending = recent.get(key);
    if (!pending) {
      pending = (async () => parse(manifest, await readThrough(await openStore(name), address), address))();
      pending.catch(() => recent.get(key) === pending && recent.delete(key));
    }
    recent.delete(key);
    recent.set(key, pending);
    while (recent.size > RECENT) recent.delete(recent.keys().next().value);
    return pending;
  }

  // Every file of a version: the map first, then the books.
  function filesOf(manifest, url) {
    const map = manifest.versificationMap ? [resolveFile(url, manifest.versificationMap)] : [];
    return [...map, ...(manifest.books ?? []).map((b) => resolveFile(url, bookFile(manifest, b.id)))];
  }

  async function isWhole(s, manifest, url) {
    if (!s) return false;
    const held = new Set(await s.keys());
    return filesOf(manifest, url).every((f) => held.has(absolute(f)));
  }

  async function moveToOffered(record, result, onProgress) {
    const { id } = record;
    register(id, record.url);
    const current = await versionOf(id);
    if (!current) return;
    const url = addressOf(id);
    let fetched;
    try {
      fetched = await fetchManifest(url);
    } catch {
      result.unreached.push(record);
      return;
    }
    const { manifest } = fetched;
    const name = storeName(id, manifest.version);
    if (name === current.name) return;
    const whole = await isWhole(await openStore(current.name), current.manifest, url);
    const all = filesOf(manifest, url);
    const files = whole ? all : all.slice(0, manifest.versificationMap ? 1 : 0);
    const target = await openStore(name);
    try {
      if (!target) throw new Error('No local storage for addon files');
      let done = 0;
      if (whole) onProgress?.(id, 0, files.length);
      await Promise.all(
        files.map(async (file) => {
          await readThrough(target, file);
          if (whole) onProgress?.(id, ++done, files.length);
        }),
      );
      await target.put(url, fetched.response);
    } catch {
      result.failed.push({ ...manifest, url });
      return;
    }
    versions.set(id, entry(name, manifest, target, url));
    await versions.get(id);
    for (const other of await storesOf(id).catch(() => [])) {
      if (other !== name) await store.delete(other).catch(() => {});
    }
    result.switched.push({ ...manifest, url });
    if (String(manifest.version ?? '') !== String(current.manifest.version ?? '')) {
      result.updated.push({ ...manifest, url });
    }
  }

  return {
    canDownload: () => store != null,

    async catalog() {
      const response = await fetchOk('bible/catalog.json');
      return response.json();
    },

    async inspect(url) {
      return (await fetchManifest(url)).manifest;
    },

    async translations(addons) {
      for (const record of addons) register(record.id, record.url);
      return Promise.all(
        addons.map(async (record) => {
          const version = await versionOf(record.id);
          const manifest = version?.manifest ?? {};
          return { ...record, ...manifest, url: record.url, books: manifest.books ?? [], missing: !version };
        }),
      );
    },

    async manifestOf(id, { retry = false } = {}) {
      return (await versionOf(id, { retry }))?.manifest ?? null;
    },

    async fileOf(id, file) {
      const { name, manifest } = await versionOrThrow(id);
      const address = resolveFile(addressOf(id), file);
      return parse(manifest, await readThrough(await openStore(name), address), address);
    },

    async keep(id, file) {
      const { name } = await versionOrThrow(id);
      await readThrough(await openStore(name), resolveFile(addressOf(id), file));
    },

    async storeOf(id) {
      const version = await versionOf(id);
      return version ? openStore(version.name) : null;
    },

    // Begins reading book `bookId` of version `translationId` from this
    // device's stores alone, before the identity's versions are listed:
    // start-up's first book() then finds it read and parsed. A version that
    // is not stored here, or that registers at another address, is looked
    // up as usual when asked for.
    warm(translationId, bookId) {
      if (!store || versions.has(translationId) || warming.has(translationId)) return;
      const early = storedVersion(translationId).catch(() => null);
      warming.set(translationId, early);
      early.then((version) => version && readBook(version, translationId, bookId)).catch(() => {});
    },

    async book(translationId, bookId) {
      return readBook(await versionOrThrow(translationId), translationId, bookId);
    },

    async isOffline(translation) {
      if (translation.missing) return false;
      const version = await versionOf(translation.id);
      if (!version) return false;
      return isWhole(await openStore(version.name), version.manifest, addressOf(translation.id));
    },

    async download(translation, onProgress) {
      register(translation.id, translation.url);
      const version = await versionOf(translation.id, { retry: Boolean(translation.missing) });
      if (!version) throw new Error('Could not fetch the manifest');
      const s = await openStore(version.name);
      if (!s) throw new Error('No local storage for addon files');
      const url = addressOf(translation.id);
      const { manifest } = version;
      const books = manifest.books ?? [];
      onProgress?.(0, books.length);
      if (manifest.versificationMap) await readThrough(s, resolveFile(url, manifest.versificationMap));
      let done = 0;
      await Promise.all(
        books.map(async (b) => {
          await readThrough(s, resolveFile(url, bookFile(manifest, b.id)));
          onProgress?.(++done, books.length);
        }),
      );
    },

    async update(addons, onProgress) {
      const result = { switched: [], updated: [], failed: [], unreached: [] };
      await Promise.all(addons.map((record) => moveToOffered(record, result, onProgress)));
      return result;
    },

    async remove(id) {
      const names = await storesOf(id).catch(() => []);
      versions.delete(id);
      warming.delete(id);
      addresses.delete(id);
      for (const key of recent.keys()) if (isStoreOf(key.slice(0, key.indexOf(' ')), id)) recent.delete(key);
      await Promise.all(names.map((n) => store.delete(n).catch(() => {})));
    },
  };
}
