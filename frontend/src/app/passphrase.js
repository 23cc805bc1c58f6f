// The passphrase prompt: the one question the keychain asks when it needs a
// passphrase it does not keep, answered by the unlock dialog. At most one
// question is open; a new one first answers the open one with null.
import { signal } from '@preact/signals-core';

export function createPassphrasePrompt() {
  const state = signal({ open: false });
  let waiting = null;
  const answer = (value) => {
    const settle = waiting;
    waiting = null;
    state.value = { open: false };
    settle?.(value ?? null);
  };
  const prompt = () => {
    if (waiting) answer(null);
    return new Promise((resolve) => {
      waiting = resolve;
      state.value = { open: true };
    });
  };
  return { state, prompt, answer };
}
