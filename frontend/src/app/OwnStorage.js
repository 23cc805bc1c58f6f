// The "Your own storage" page of the settings: sync through an S3 bucket of
// the reader's own, with optional passphrase encryption, and the setup link
// that joins another device. A device signed in to an account is not
// offered the form, since saving it would sign the device out unasked.
import { useEffect, useState } from 'preact/hooks';

import { DEFAULTS } from '../adapters/addons/s3.js';
import { Confirm } from './Confirm.js';
import { CopyField } from './CopyField.js';
import { html } from './html.js';
import { APP_URL } from './public-url.js';
import { SyncStatus } from './SyncStatus.js';

const FIELDS = ['bucket', 'region', 'accessKeyId', 'secretAccessKey', 'key', 'endpoint'];
// The form as the page opens. The passphrase is never filled back in: the
// form only ever sends one.
const EMPTY = { bucket: '', region: '', accessKeyId: '', secretAccessKey: '', key: '', endpoint: '', encryption: 'none', passphrase: '' };
const ENCRYPTIONS = [['none', 'None'], ['ask', 'Passphrase, ask each time'], ['store', 'Passphrase, store on this device']];

// The form filled from stored bucket settings.
function formOf(settings) {
  const form = { ...EMPTY };
  for (const field of FIELDS) if (typeof settings?.[field] === 'string') form[field] = settings[field];
  if (ENCRYPTIONS.some(([value]) => value === settings?.encryption)) form.encryption = settings.encryption;
  return form;
}

// What Save configures: the passphrase apart, and no blank field, so that
// blank optional fields fall back to their defaults. Space around a pasted
// name or key is never part of it.
export function settingsOf(form) {
  const { passphrase, ...fields } = form;
  const data = {};
  for (const [field, value] of Object.entries(fields)) {
    const text = String(value ?? '').trim();
    if (text) data[field] = text;
  }
  return { data, passphrase: passphrase || undefined };
}

// `sync` is the sync engine; `identity` the identity read (none while booting).
export function OwnStorage({ sync, identity }) {
  const settings = identity ? sync.settings(identity) : null;
  if (settings?.provider) {
    return html`<p class="hint">This device syncs through your account. Sign out under Sync to use your own storage.</p>`;
  }
  return html`<${StorageForm} sync=${sync} identity=${identity} settings=${settings} />`;
}

function StorageForm({ sync, identity, settings }) {
  const [form, setForm] = useState(() => formOf(settings));
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState(false);
  const [saveError, setSaveError] = useState('');
  const [disconnecting, setDisconnecting] = useState(false);
  const [link, setLink] = useState('');

  // Another identity read: the form starts again from its settings. The
  // secret key is kept sealed, so it fills in once opened.
  useEffect(() => {
    let current = true;
    const stored = identity ? sync.settings(identity) : null;
    setForm(formOf(stored));
    setSaved(false);
    setSaveError('');
    setDisconnecting(false);
    setLink('');
    if (stored) {
      sync.openSettings(identity).then((opened) => {
        const secret = typeof opened?.secretAccessKey === 'string' ? opened.secretAccessKey : '';
        if (current) setForm((f) => ({ ...f, secretAccessKey: f.secretAccessKey || secret }));
      }, () => {});
    }
    return () => { current = false; };
  }, [identity?.id]);

  const set = (field) => (e) => setForm((f) => ({ ...f, [field]: e.currentTarget.value }));
  const encrypted = !!settings?.encryption && settings.encryption !== 'none';

  async function save(e) {
    e.preventDefault();
    if (!identity || saving) return;
    const { data, passphrase } = settingsOf(form);
    setSaved(false);
    setSaveError('');
    setLink('');
    setSaving(true);
    try {
      await sync.configure(identity, { ...data, passphrase });
      setSaved(true);
      setForm((f) => ({ ...f, passphrase: '' }));
    } catch (error) {
      setSaveError(error?.message || String(error));
    } finally {
      setSaving(false);
    }
  }

  async function disconnect() {
    await sync.disconnect(identity);
    setDisconnecting(false);
    setSaved(false);
    setLink('');
  }

  async function showLink() {
    try {
      const url = await sync.handoffUrl(identity, APP_URL);
      if (url) setLink(url);
    } catch {
      // A declined passphrase prompt, or a key not held: the button stays.
    }
  }

  const field = (name, label, props = {}) => html`<label class="field">${label}
    <input type="text" name=${name} value=${form[name]} onInput=${set(name)} autocomplete="off"
      autocapitalize="off" spellcheck=${false} ...${props} /></label>`;

  return html`<div class="own-storage">
    <${SyncStatus} sync=${sync} identity=${identity} said=${saveError} />
    <p class="hint">Notes sync through an S3 bucket of your own. Nothing else leaves this device.</p>
    <form class="storage-form" onSubmit=${save}>
      ${field('bucket', 'Bucket', { required: true })}
      ${field('region', 'Region', { required: true, placeholder: 'us-east-1' })}
      ${field('accessKeyId', 'Access key ID', { required: true })}
      ${field('secretAccessKey', 'Secret access key', { type: 'password', required: true })}
      ${field('key', 'Key (optional)', { placeholder: DEFAULTS.key })}
      ${field('endpoint', 'Endpoint (optional)', { placeholder: DEFAULTS.endpoint })}
      <label class="field">Encryption
        <select name="encryption" value=${form.encryption} onChange=${set('encryption')}>
          ${ENCRYPTIONS.map(([value, words]) => html`<option value=${value}>${words}</option>`)}
        </select></label>
      ${form.encryption !== 'none' ? html`<label class="field">Passphrase
        <input type="password" name="passphrase" value=${form.passphrase} onInput=${set('passphrase')}
          autocomplete="new-password" placeholder=${encrypted ? 'Leave blank to keep the current one' : undefined} /></label>` : null}
      ${saveError ? html`<p class="notice error" role="alert">${saveError}</p>` : null}
      <div class="storage-acts">
        <button type="submit" class="btn btn-primary" disabled=${saving || !identity}>${saving ? 'Saving...' : 'Save'}</button>
        ${settings ? html`
          <button type="button" class="btn" onClick=${() => sync.syncNow(identity).catch(() => {})}>Sync now</button>
          <button type="button" class="btn" aria-controls=${disconnecting ? 'confirm-disconnect' : undefined}
            aria-expanded=${disconnecting ? 'true' : 'false'} onClick=${() => setDisconnecting(!disconnecting)}>Disconnect</button>` : null}
      </div>
      ${saved ? html`<p class="saved" role="status">Saved and synced.</p>` : null}
    </form>
    ${settings && disconnecting ? html`<${Confirm} id="confirm-disconnect" act="Disconnect" actLabel="Confirm disconnect"
      sentence="Disconnect this device? Your notes stay on this device and in the bucket."
      onAct=${disconnect} onKeep=${() => setDisconnecting(false)} />` : null}
    <section class="help" aria-labelledby="help-cors">
      <h4 id="help-cors">Bucket CORS</h4>
      <p>Allow your app's origin; methods GET and PUT; allowed headers Authorization, Content-Type, If-Match,
        If-None-Match, x-amz-content-sha256, x-amz-date (or *); expose header ETag.</p>
    </section>
    ${settings ? html`<section class="help" aria-labelledby="help-device">
      <h4 id="help-device">Add another device</h4>
      <p>Open this link on the other device. The link holds the bucket keys and the passphrase, so treat it like a password.</p>
      ${link ? html`<${CopyField} label="Setup link" value=${link} />`
        : html`<button type="button" class="btn-link" onClick=${showLink}>Show setup link</button>`}
    </section>` : null}
  </div>`;
}
