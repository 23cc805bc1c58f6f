// The application's entry: builds the services in their fixed order, hands
// them to the top-level view and mounts it on #app.
import { loadCore } from './core.js';

const core = await loadCore();

const app = document.getElementById('app');
app.textContent = 'Tovanel';

document.documentElement.dataset.boot = 'ready';
export { core };
