// The shell's bridge object, injected at the start of every page. See
// opener.h and secret_store.h.
(() => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  if (!handlers || !handlers.opener || window.__TOVANEL__) return;
  const openUrl = async (url) => {
    if (!(await handlers.opener.postMessage(String(url)))) throw new Error('This address cannot be opened.');
  };
  const bridge = { opener: Object.freeze({ openUrl }) };

  // The credential store's answers are { value } or { fault }; a fault
  // rejects with an error whose `kind` is the fault's word.
  const FAULTS = {
    refused: 'The credential store does not take that name or value.',
    unavailable: 'No credential store can be reached.',
    failed: 'The credential store could not do that.',
  };
  const ask = async (message) => {
    const answer = await handlers.secrets.postMessage(message);
    if (answer && answer.fault) {
      const error = new Error(FAULTS[answer.fault] || FAULTS.failed);
      error.kind = FAULTS[answer.fault] ? answer.fault : 'failed';
      throw error;
    }
    return answer ? answer.value : null;
  };
  if (handlers.secrets) {
    bridge.secrets = Object.freeze({
      // Keeps `value` under `name`, replacing what it held.
      store: async (name, value) => { await ask({ op: 'store', name: String(name), value: String(value) }); },
      // The text kept under `name`, or null.
      read: (name) => ask({ op: 'read', name: String(name) }),
      // Forgets `name`'s secret; nothing there is no fault.
      remove: async (name) => { await ask({ op: 'remove', name: String(name) }); },
    });
  }
  Object.defineProperty(window, '__TOVANEL__', { value: Object.freeze(bridge) });
})();
