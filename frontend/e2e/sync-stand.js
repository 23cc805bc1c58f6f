// A stand-in sync engine for the browser tests of the shell's sync hooks,
// until the page has the real one.
import { signal } from '@preact/signals-core';

// A sync engine that records what the shell asks of it; its status follows
// `state`, and the hooks the shell sets are left on it.
export function createStandSync() {
  const state = signal('off');
  const calls = { syncNow: [], pulls: [], stops: 0 };
  return {
    state,
    calls,
    onAdopt: null,
    steady: null,
    settings: () => null,
    status: () => ({ state: state.value, lastSyncedAt: null, error: '', reason: '' }),
    async syncNow(who) {
      calls.syncNow.push(who.id);
      return { pulled: false, pushed: false };
    },
    pullWhileOpen(current) {
      return {
        pull: (options) => calls.pulls.push([current()?.id ?? null, options?.now === true]),
        stop: () => { calls.stops++; },
      };
    },
  };
}
