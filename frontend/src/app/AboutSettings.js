// Settings, About: the product, the running build's version, the licences
// of the data and the reading font as they are stated, and the source.
import { useEffect, useState } from 'preact/hooks';

import { useApp } from './App.js';
import { html } from './html.js';
import { SOURCE_URL } from './public-url.js';
import { runningVersion } from './running-version.js';

// The reading font ships with the application; its licence text travels
// beside the font files.
const FONT = { name: 'Newsreader', license: 'SIL Open Font License 1.1', text: 'fonts/newsreader.LICENSE' };

export function AboutSettings({ translations = [] }) {
  const { strongs } = useApp();
  const [version, setVersion] = useState(null);
  useEffect(() => {
    let live = true;
    runningVersion().then((v) => { if (live) setVersion(v); });
    return () => { live = false; };
  }, []);

  const data = [...translations, strongs?.manifest()].filter((m) => m?.license);
  return html`
    <p class="product"><span class="name">Tovanel</span>${version ? html` <span class="meta">${version}</span>` : null}</p>
    <h4>Licences</h4>
    <ul class="licences">
      ${data.map((m) => html`<li key=${m.id}>${m.name}: ${m.license}</li>`)}
      <li>${FONT.name}: <a class="btn-link" href=${FONT.text} target="_blank" rel="noopener">${FONT.license}</a></li>
    </ul>
    ${SOURCE_URL ? html`<p><a class="btn-link" href=${SOURCE_URL} target="_blank" rel="noopener">Source code</a></p>` : null}`;
}
