// Mounts the app shell over the stand-in services, for the browser tests,
// in place of src/main.js (served at its address, so module paths resolve
// from there). The services are left on `window.stand` for a test to drive.
import { render } from 'preact';

import { App } from '/src/app/App.js';
import { html } from '/src/app/html.js';
import { createStandBible, createStandState, createStandSync } from '/e2e/services.js';

const bible = createStandBible();
const { queries, commands } = createStandState();
const sync = createStandSync();
const services = {
  bible, queries, commands, sync, search: {},
};
window.stand = { bible, commands, queries, sync };
render(html`<${App} ...${services} />`, document.getElementById('app'));
document.documentElement.dataset.boot = 'ready';
