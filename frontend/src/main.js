// The application's entry: builds the services in their fixed order, hands
// them to the top-level view and mounts it on #app, then registers the
// offline worker. The passphrase prompt, keychain, sync and Strong's
// services join here, in their places in that order, as they are built; the
// view offers what it is given.
import { render } from 'preact';
import { signal } from '@preact/signals-core';

import { App } from './app/App.js';
import { html } from './app/html.js';
import { registerOfflineWorker } from './app/offline.js';
import { UpdateOffer } from './app/UpdateOffer.js';
import { createBible } from './bible.js';
import { Commands } from './commands/index.js';
import { loadCore } from './core.js';
import { Queries } from './queries/index.js';
import { createSearch } from './search/index.js';
import { MultiEventStore } from './state/multi-event-store.js';
import { createStrongs } from './strongs.js';

const core = await loadCore();

const state = new MultiEventStore();
const queries = new Queries(state);
const commands = new Commands(state, queries);
const bible = createBible();
const strongs = createStrongs({ bible, queries, commands });
const search = createSearch({ bible });

// The identity id the views read; set by the view's boot.
const reading = signal(null);
await new Promise((ready) => {
  render(html`<${App} bible=${bible} commands=${commands} queries=${queries} search=${search} strongs=${strongs} reading=${reading} onReady=${ready} />`,
    document.getElementById('app'));
});

document.documentElement.dataset.boot = 'ready';

const offline = registerOfflineWorker();
render(html`<${UpdateOffer} offered=${offline.offered} onReload=${offline.reload} />`, document.getElementById('update'));
export { core, state, queries, commands, strongs, reading };
