// The application's entry: builds the services in their fixed order, hands
// them to the top-level view and mounts it on #app, then registers the
// offline worker. Nothing here waits for the core: the frame is drawn at
// once, and the boot fills it in.
import { render } from 'preact';
import { signal } from '@preact/signals-core';
import { AwsClient } from 'aws4fetch';

import { KeychainAdapter } from './adapters/keychain.js';
import { SecretBox } from './adapters/secret-box.js';
import { App } from './app/App.js';
import { html } from './app/html.js';
import { endLastScreen, endLeftScreen, keepScreen } from './app/last-screen.js';
import { registerOfflineWorker } from './app/offline.js';
import { createPassphrasePrompt, createQuestion } from './app/passphrase.js';
import { UpdateOffer } from './app/UpdateOffer.js';
import { createBible } from './bible.js';
import { Commands } from './commands/index.js';
import { Sync } from './commands/sync.js';
import { loadCore } from './core.js';
import { Queries } from './queries/index.js';
import { createSearch } from './search/index.js';
import { MultiEventStore } from './state/multi-event-store.js';
import { createStrongs } from './strongs.js';

// The core streams in and compiles while the modules below set up and the
// frame is drawn; the boot waits for it where it first needs it.
loadCore();

const state = new MultiEventStore();
const queries = new Queries(state);
const commands = new Commands(state, queries);
const passphrase = createPassphrasePrompt();
// Seals the secrets this device keeps (a stored passphrase, a bucket's
// secret key, an account's token); in the desktop program it keeps them in
// the system's credential store.
const box = new SecretBox();
const keychain = new KeychainAdapter({ prompt: passphrase.prompt, box });
const sync = new Sync({ state, queries, commands, keychain, AwsClient, box });
const setupQuestion = createQuestion();
sync.confirmHandoff = async (target) => (await setupQuestion.ask(target)) === true;
const bible = createBible();
const strongs = createStrongs({ bible, queries, commands });
// The search worker starts once the first chapter has been painted, so that
// its start-up never competes with that chapter's.
let painted;
const firstChapter = new Promise((resolve) => (painted = resolve));
const search = createSearch({ bible, start: firstChapter });
// The last screen, if the start page shows one, gives way to the live view
// with its first chapter (the reader's pane takes it down as it draws the
// chapter), as soon as the app is drawn when the page has left the copy's
// address, or after a while when the start cannot draw a chapter. From then
// on the screen is saved for the next start.
const app = document.getElementById('app');
const lastScreenAtMost = setTimeout(() => endLastScreen(document), 5000);
// The start-up's steps are marked for the benchmarks to read: the first
// chapter drawn ('first-chapter') and the app ready ('ready').
firstChapter.then(() => {
  performance.mark('first-chapter');
  clearTimeout(lastScreenAtMost);
  endLastScreen(document);
  keepScreen(window, app);
});

// The identity id the views read; set by the view's boot.
const reading = signal(null);
await new Promise((ready) => {
  render(html`<${App} bible=${bible} commands=${commands} queries=${queries} sync=${sync} passphrase=${passphrase}
    setupQuestion=${setupQuestion} search=${search} strongs=${strongs} reading=${reading} onReady=${ready}
    onFirstChapter=${painted} />`,
    app);
});

endLeftScreen(document);
document.documentElement.dataset.boot = 'ready';
performance.mark('ready');

const offline = registerOfflineWorker();
render(html`<${UpdateOffer} offered=${offline.offered} onReload=${offline.reload} />`, document.getElementById('update'));
export { state, queries, commands, keychain, sync, passphrase, setupQuestion, strongs, reading };
