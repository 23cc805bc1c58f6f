// The Strong's switch: word study on (the lexicons download) or off (they
// leave the device at once; back on is one tap and a small download). It
// shows under Reading and inside a version's row; every instance acts
// through one control per Strong's service, so a download started in one
// place shows in the other.
//
// Props: `translations`, the installed versions, which an instance that is
// not `nested` names as covered or not; `nested`, inside a version's row;
// `offline`, known only there, which keeps an uninstalled switch off.
import { signal } from '@preact/signals-core';
import { useEffect, useState } from 'preact/hooks';

import { useApp } from './App.js';
import { html } from './html.js';
import { megabytes } from './megabytes.js';

const FAILED = "Could not download Strong's. Try again when you are online.";

// The shared control of one Strong's service: `progress` is { done, total }
// while the lexicons download, else null; `error` is the last install's
// failure, shown until the next attempt; `reads` counts the reads of the
// manifest, which the service itself does not announce.
const controls = new WeakMap();
function controlOf(strongs) {
  let control = controls.get(strongs);
  if (control) return control;
  const progress = signal(null);
  const error = signal('');
  const reads = signal(0);
  control = {
    progress,
    error,
    reads,
    async load() {
      await strongs.load().catch(() => null);
      reads.value += 1;
    },
    async turnOn(identity) {
      error.value = '';
      progress.value = { done: 0, total: strongs.installSize() };
      // A lexicon that lands after another has failed reports progress for
      // an install that is over; it is ignored.
      let running = true;
      try {
        await strongs.install(identity, (done, total) => { if (running) progress.value = { done, total }; });
      } catch {
        error.value = FAILED;
      } finally {
        running = false;
        progress.value = null;
      }
    },
    async turnOff(identity) {
      error.value = '';
      await strongs.remove(identity).catch(() => null);
      // The manifest read again gives the size of turning it back on.
      await control.load();
    },
  };
  controls.set(strongs, control);
  return control;
}

export function StrongsSwitch({ translations = [], nested = false, offline = false }) {
  const s = useApp();
  const { strongs } = s;
  const who = s.identity.value;
  const control = controlOf(strongs);
  const [ready, setReady] = useState(false);

  useEffect(() => {
    let live = true;
    control.load().then(() => { if (live) setReady(true); });
    return () => { live = false; };
  }, [strongs]);

  control.reads.value;
  const progress = control.progress.value;
  const installing = progress !== null;
  const installed = strongs.isInstalled(who);
  const on = installed || installing;
  const size = ready && !installed ? megabytes(strongs.installSize()) : '';
  const covered = ready ? translations.filter((t) => strongs.coversTranslation(t.id)) : [];
  const uncovered = ready ? translations.filter((t) => !strongs.coversTranslation(t.id)) : [];
  const id = nested ? 'strongs-switch-nested' : 'strongs-switch';

  return html`<div class=${`strongs-switch${nested ? ' nested' : ''}`}>
    <div class="setting">
      <span id=${`${id}-label`}>Strong's word study</span>
      <span class="setting-end">
        ${size ? html`<span class="meta">${size}</span>` : null}
        <button type="button" class="switch" role="switch" aria-labelledby=${`${id}-label`}
          aria-checked=${on ? 'true' : 'false'} disabled=${!ready || installing || (offline && !installed)}
          onClick=${() => (on ? control.turnOff(who) : control.turnOn(who))}><span></span></button>
      </span>
    </div>
    <div class="strongs-line">
      <p class="hint" style=${installing ? { visibility: 'hidden' } : null}>Tap a tagged word to see the Greek or Hebrew behind it.</p>
      ${installing ? html`<div class="strongs-progress">
        <div class="progress" role="progressbar" aria-label="Strong's download progress" aria-valuemin="0"
          aria-valuemax=${progress.total} aria-valuenow=${progress.done}>
          <span style=${{ width: `${progress.total ? (100 * progress.done) / progress.total : 0}%` }}></span></div>
        <span class="meta">Downloading ${megabytes(progress.total)}</span>
      </div>` : null}
    </div>
    ${control.error.value ? html`<p class="error" role="alert">${control.error.value}</p>` : null}
    ${nested ? null : html`
      ${covered.length ? html`<p class="hint">The word tags are for ${covered.map((t) => t.name).join(', ')}. Each book's tags are fetched as you read it.</p>` : null}
      ${uncovered.map((t) => html`<p class="hint" key=${t.id}>Strong's is not available for ${t.name}. Its word tags would have to be machine-aligned, which is wrong often enough to mislead; the King James tags are hand-made.</p>`)}`}
  </div>`;
}
