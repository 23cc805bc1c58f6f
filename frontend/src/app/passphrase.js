// Questions the services ask the reader through a dialog of the app shell:
// at most one is open, and a new one first answers the open one with null.
// The passphrase prompt is the keychain's; the setup question is the sync
// engine's, before a setup link switches the device to another identity.
import { computed, signal } from '@preact/signals-core';

// `state` holds what is being asked (null while nothing is), `ask` opens
// the question and answers a promise of the answer, `answer` settles it.
export function createQuestion() {
  const state = signal(null);
  let waiting = null;
  const answer = (value) => {
    const settle = waiting;
    waiting = null;
    state.value = null;
    settle?.(value ?? null);
  };
  const ask = (details = {}) => {
    if (waiting) answer(null);
    return new Promise((resolve) => {
      waiting = resolve;
      state.value = details;
    });
  };
  return { state, ask, answer };
}

export function createPassphrasePrompt() {
  const question = createQuestion();
  return {
    state: computed(() => ({ open: question.state.value !== null })),
    prompt: () => question.ask(),
    answer: question.answer,
  };
}
