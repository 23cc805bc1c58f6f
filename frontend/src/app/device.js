// Per-device preferences: how this device left the interface. One JSON
// record under one localStorage key, with one owner, so that a preference is
// never read one way and written another. Nothing is held in memory: every
// call reads the key afresh, so a second window or a cleared storage is never
// disagreed with.

export const DEVICE_KEY = 'tovanelbooks.device';

// Keys of older builds, in the order they are brought over, and how each
// value becomes its part of the record.
const OLD_KEYS = [
  ['tovanelbooks.last', (v) => ({ last: v })],
  ['tovanelbooks.theme', (v) => ({ theme: v })],
  ['tovanelbooks.red', (v) => ({ red: v !== 'off' })],
  ['tovanelbooks.notes', (v) => ({ notesHidden: v === 'hidden' })],
  ['tovanelbooks.sort', (v) => ({ search: { sort: v === 'relevance' ? 'relevance' : 'canonical' } })],
  ['tovanelbooks.panes', (v) => {
    const panes = JSON.parse(v);
    return { panes: panes ?? {} };
  }],
];

export const isRecord = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// The platform's localStorage, or null where it is denied.
export function platformStorage() {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null; // storage denied (some private windows)
  }
}

// Brings an older device's keys over into one record; answers it, or an
// empty record when there were none.
function migrate(storage) {
  let found = false;
  const record = {};
  for (const [key, part] of OLD_KEYS) {
    const value = storage.getItem(key);
    if (value === null) continue;
    let piece;
    try {
      piece = part(value);
    } catch {
      continue; // a value that does not parse brings nothing
    }
    found = true;
    for (const [name, v] of Object.entries(piece)) {
      record[name] = name === 'search' ? { ...record.search, ...v } : v;
    }
  }
  if (!found) return {};
  storage.setItem(DEVICE_KEY, JSON.stringify(record));
  for (const [key] of OLD_KEYS) storage.removeItem(key);
  return record;
}

export function createDevice({ storage = platformStorage() } = {}) {
  function read() {
    try {
      const text = storage.getItem(DEVICE_KEY);
      if (text === null || text === '') return migrate(storage);
      const value = JSON.parse(text);
      return isRecord(value) ? value : {};
    } catch {
      return {};
    }
  }

  function write(record) {
    try {
      storage.setItem(DEVICE_KEY, JSON.stringify(record));
    } catch {
      // a storage that refuses writes leaves the preferences as they were
    }
  }

  return {
    get(name, fallback = null) {
      const value = read()[name];
      return value === undefined || value === null ? fallback : value;
    },
    set(name, value) {
      const record = read();
      if (value === undefined || value === null) delete record[name];
      else record[name] = value;
      write(record);
    },
    merge(name, patch) {
      const record = read();
      const old = isRecord(record[name]) ? record[name] : {};
      record[name] = { ...old, ...patch };
      write(record);
    },
    all: read,
  };
}
