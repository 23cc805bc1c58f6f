// The one door from the page's modules into the WebAssembly core. The same
// module loads in the page, in module workers and in Node's tests.
import createCore from './wasm/tovanel-core.js';

let loading = null;

// Answers the core's module, instantiated once per realm.
export function loadCore() {
  loading ??= instantiate();
  return loading;
}

async function instantiate() {
  const options = {};
  if (typeof process === 'object' && process.versions?.node) {
    // Node has no page to fetch the wasm from; hand it the bytes.
    const { readFile } = await import('node:fs/promises');
    options.wasmBinary = await readFile(new URL('./wasm/tovanel-core.wasm', import.meta.url));
  }
  return createCore(options);
}
