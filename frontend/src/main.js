// The application's entry: builds the services in their fixed order, hands
// them to the top-level view and mounts it on #app.
import { loadCore } from './core.js';
import { Commands } from './commands/index.js';
import { Queries } from './queries/index.js';
import { restoreAndChoose } from './state/boot.js';
import { MultiEventStore } from './state/multi-event-store.js';

const core = await loadCore();

const state = new MultiEventStore();
const queries = new Queries(state);
const commands = new Commands(state, queries);

const app = document.getElementById('app');
app.textContent = 'Tovanel';

// The identity id the views read; set once the local log is restored.
const reading = await restoreAndChoose({ state, queries, commands });

document.documentElement.dataset.boot = 'ready';
export { core, state, queries, commands, reading };
