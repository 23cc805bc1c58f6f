// The application's entry: builds the services in their fixed order, hands
// them to the top-level view and mounts it on #app.
import { render } from 'preact';

import { App } from './app/App.js';
import { html } from './app/html.js';
import { loadCore } from './core.js';

const core = await loadCore();

render(html`<${App} />`, document.getElementById('app'));

document.documentElement.dataset.boot = 'ready';
export { core };
