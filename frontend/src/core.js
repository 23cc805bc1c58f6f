// The one door from the page's modules into the WebAssembly core. The same
// module loads in the page, in module workers and in Node's tests. Each
// realm compiles the core once: the page while the file streams in, a
// worker from the compiled module the page hands it (see provideCompiledCore).

import createCore from './wasm/tovanel-core.js';

const WASM_URL = new URL('./wasm/tovanel-core.wasm', import.meta.url);

let compiling = null; // Promise of the WebAssembly.Module
let compiled = null; // the module, once compiled
let loading = null;

// The core's module once this realm has instantiated it; null before.
// Importing a module never waits for the core: code that may run before it
// has loaded awaits loadCore() first, and code that runs only after (a view
// of data the core folded, a request the search worker answers) reads
// `core` directly.
export let core = null;

// Answers the core's module, instantiated once per realm.
export function loadCore() {
  loading ??= instantiate().then((instance) => (core = instance));
  return loading;
}

// The compiled core, once this realm has it, for handing to a worker;
// null before.
export function compiledCore() {
  return compiled;
}

// Has this realm instantiate `module` (a compiled core from another realm)
// rather than fetching and compiling the file itself. Only before the
// first loadCore; later it changes nothing.
export function provideCompiledCore(module) {
  if (compiling || !(module instanceof WebAssembly.Module)) return;
  compiled = module;
  compiling = Promise.resolve(module);
}

async function compile() {
  if (typeof process === 'object' && process.versions?.node) {
    // Node has no page to fetch the wasm from; compile the file's bytes.
    const { readFile } = await import('node:fs/promises');
    return WebAssembly.compile(await readFile(WASM_URL));
  }
  try {
    return await WebAssembly.compileStreaming(fetch(WASM_URL));
  } catch {
    // A server that sends the file without its media type: compile the bytes.
    const response = await fetch(WASM_URL);
    if (!response.ok) throw new Error(`the core could not be loaded (${response.status})`);
    return WebAssembly.compile(await response.arrayBuffer());
  }
}

async function instantiate() {
  compiling ??= compile();
  const module = await compiling;
  compiled = module;
  // The loader never settles when instantiateWasm fails; that failure
  // rejects the load instead.
  let fail;
  const failed = new Promise((_, reject) => (fail = reject));
  const core = createCore({
    instantiateWasm(imports, done) {
      WebAssembly.instantiate(module, imports).then((instance) => done(instance, module), fail);
      return {};
    },
  });
  return Promise.race([core, failed]);
}
