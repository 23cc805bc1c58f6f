// A key-value database kept in memory, with the surface the version stores
// use: keys come back in ascending order and values as structured clones,
// as IndexedDB gives them. `rows` is open to tests.
export function memoryDb() {
  const rows = new Map();
  return {
    rows,
    getItem: async (k) => (rows.has(k) ? structuredClone(rows.get(k)) : null),
    setItem: async (k, v) => (rows.set(k, structuredClone(v)), v),
    removeItem: async (k) => void rows.delete(k),
    keys: async () => [...rows.keys()].sort(),
  };
}
