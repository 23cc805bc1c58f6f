// Mounts the app shell over the stand-in services, for the browser tests.
// `window.standOptions` (set before the page loads) picks which services
// are given; the services are left on `window.stand` for the test to drive.
import { render } from 'preact';

import { App } from '../src/app/App.js';
import { html } from '../src/app/html.js';
import { createStandBible, createStandState, VERSIONS } from './services.js';

const options = window.standOptions ?? {};
const bible = createStandBible();
const { queries, commands } = createStandState();
const services = {
  bible,
  ...(options.noState ? {} : { queries, commands }),
  ...(options.noSearch ? {} : { search: {} }),
  defaultAddon: { manifest: VERSIONS.kjv, url: 'bible/kjv/addon.json' },
};
window.stand = { bible, commands, queries };
render(html`<${App} ...${services} />`, document.getElementById('app'));
document.documentElement.dataset.boot = 'ready';
