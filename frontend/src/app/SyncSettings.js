// The Sync section of the settings: an account on the hosted sync service,
// signed in with a six-digit code mailed to the reader (typed in, or carried
// by the link in the same mail), with the status line, Sync now, Sign out
// and the deletion of the account. A device that syncs to a bucket of its
// own is sent to the storage page instead, and offered no sign-in.
//
// A sign-in link never signs in by itself: it fills the address and the
// code, and the reader presses "Sign in". Whoever sent the link could have
// asked for the code to an account of their own.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';

import { Confirm } from './Confirm.js';
import { html } from './html.js';
import { showModal } from './modal.js';
import { SyncStatus } from './SyncStatus.js';

const CLOSED = 'account_cancelled';
export const CLOSED_OFF = 'Sync is off. This account is closed.';
export const DELETED = 'Your account was deleted. Your notes stay on this device.';
// Why a sign-in link was set aside.
export const LINK_ON_BUCKET = 'That sign-in link was not used, because this device syncs to your own storage. '
  + 'Disconnect it there to sign in.';
export const LINK_SIGNED_IN = 'That sign-in link was not used, because this device is signed in already. '
  + 'Sign out first to use another account.';
export const LINK_NO_IDENTITY = 'That sign-in link was not used, because this device has no notes open yet. '
  + 'Reload the page and open the link again.';

// The name this device shows in the reader's account.
export function deviceName(nav = globalThis.navigator) {
  return nav?.userAgentData?.platform || nav?.platform || 'This device';
}

// `sync` is the sync engine, `identity` the identity read (none while
// booting), `session` the shell's session (its `signin` holds a sign-in
// link's code and address). `onIdentity` takes the identity a sign-in
// answered; `onPick` takes the name of the section to show.
export function SyncSettings({ sync, identity, session, onIdentity, onPick }) {
  const [account, setAccount] = useState({ email: '', code: '' });
  const [sent, setSent] = useState(false);
  const [working, setWorking] = useState(false);
  const [accountError, setAccountError] = useState('');
  const [signingOut, setSigningOut] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [notice, setNotice] = useState('');
  const [welcome, setWelcome] = useState(false);
  const syncNow = useRef(null);

  const settings = identity ? sync.settings(identity) : null;
  const hosted = !!settings?.provider;
  const status = identity ? sync.status(identity) : null;
  const closed = status?.reason === CLOSED;

  // A sign-in link from the mail fills the form, unless this device cannot
  // take it now.
  const link = session?.signin.value ?? null;
  useEffect(() => {
    if (!link) return;
    session.signin.value = null;
    setNotice('');
    if (!identity) setAccountError(LINK_NO_IDENTITY);
    else if (settings && !hosted) setAccountError(LINK_ON_BUCKET);
    else if (hosted) setAccountError(LINK_SIGNED_IN);
    else {
      setAccount({ email: link.email.trim(), code: link.code.trim() });
      setSent(true);
      setAccountError('');
    }
  }, [link]);

  function reset() {
    setSigningOut(false);
    setDeleting(false);
    setSent(false);
    setAccount((a) => ({ ...a, code: '' }));
    setAccountError('');
    setNotice('');
  }

  async function run(work) {
    setAccountError('');
    setWorking(true);
    try {
      await work();
    } catch (error) {
      setAccountError(error?.message ?? String(error));
    } finally {
      setWorking(false);
    }
  }

  const sendCode = () => run(async () => {
    setNotice('');
    await sync.sendCode(account.email);
    setSent(true);
  });

  const signIn = () => run(async () => {
    const who = await sync.signIn(identity, { email: account.email, code: account.code, device: deviceName() });
    onIdentity?.(who);
    setSent(false);
    setAccount((a) => ({ ...a, code: '' }));
    setWelcome(true);
  });

  async function signOut() {
    await sync.disconnect(identity);
    reset();
  }

  const deleteAccount = () => run(async () => {
    try {
      await sync.deleteAccount(identity);
    } finally {
      // Signed out either way (a dead token signs out too): the form shows.
      if (!sync.settings(identity)) reset();
    }
    setNotice(DELETED);
  });

  // Focus goes on to the section's first act once the dialog closes.
  function closeWelcome() {
    setWelcome(false);
    requestAnimationFrame(() => syncNow.current?.focus());
  }

  const off = hosted && closed ? CLOSED_OFF : undefined;
  const failure = accountError ? html`<p class="notice error" role="alert">${accountError}</p>` : null;
  let body;
  if (hosted) {
    body = html`
      <div class="sync-acts"><button type="button" class="btn" ref=${syncNow}
        onClick=${() => sync.syncNow(identity).catch(() => {})}>Sync now</button></div>
      ${notice ? html`<p class="sync-notice" role="status">${notice}</p>` : null}
      ${deleting ? null : failure}
      <h4>Account</h4>
      <p>Signed in as ${settings.email}.</p>
      <div class="sync-acts"><button type="button" class="btn" aria-expanded=${signingOut ? 'true' : 'false'}
        aria-controls="confirm-sign-out" onClick=${() => setSigningOut(!signingOut)}>Sign out</button></div>
      ${signingOut ? html`<${Confirm} id="confirm-sign-out" actLabel="Confirm sign out" act="Sign out"
        sentence="Sign out of this device? Your notes stay on this device and in your account."
        onAct=${signOut} onKeep=${() => setSigningOut(false)} />` : null}
      <div class="danger-zone">
        <h4>Danger zone</h4>
        <div class="danger-row">
          <button type="button" class="btn btn-danger" aria-expanded=${deleting ? 'true' : 'false'}
            aria-controls="confirm-delete-account" onClick=${() => setDeleting(!deleting)}>Delete account</button>
          <span class="hint">This erases your account and the synced copy of your notes.</span>
        </div>
        ${deleting ? html`<${Confirm} id="confirm-delete-account" actLabel="Confirm delete account" act="Delete account"
          busy=${working} onAct=${deleteAccount} onKeep=${() => setDeleting(false)}
          sentence="Delete your account? This erases the account, its email address and the synced copy of your notes from the sync service. Your notes stay on this device. This cannot be undone." />
          ${failure}` : null}
      </div>`;
  } else if (settings) {
    body = html`
      ${failure}
      <p class="hint">This device syncs to your own storage.</p>
      <button type="button" class="btn-link" onClick=${() => onPick?.('storage')}>Manage your own storage</button>`;
  } else {
    body = html`
      ${notice ? html`<p class="sync-notice" role="status">${notice}</p>` : null}
      <form class="sync-form" onSubmit=${(e) => { e.preventDefault(); if (!working && identity) (sent ? signIn() : sendCode()); }}>
        <p class="hint">Sign in to sync your notes between your devices. We email you a code.</p>
        <label class="field">Email
          <input type="email" name="email" required autocomplete="email" readonly=${sent} value=${account.email}
            onInput=${(e) => setAccount({ ...account, email: e.currentTarget.value.trim() })} /></label>
        ${sent ? html`
          <p class="hint">We sent a six digit code to ${account.email}. Type it in below.</p>
          <label class="field">Code
            <input name="code" inputmode="numeric" autocomplete="one-time-code" maxlength="6" required value=${account.code}
              onInput=${(e) => setAccount({ ...account, code: e.currentTarget.value.trim() })} /></label>` : null}
        ${failure}
        <div class="sync-acts">
          <button type="submit" class="btn btn-primary" disabled=${working || !identity}>
            ${working ? 'Working...' : sent ? 'Sign in' : 'Send code'}</button>
        </div>
        ${sent ? html`<div class="sync-links">
          <button type="button" class="btn-link" disabled=${working} onClick=${sendCode}>Send another code</button>
          <button type="button" class="btn-link" onClick=${() => { setSent(false); setAccountError(''); }}>Use a different email</button>
        </div>` : null}
      </form>
      <button type="button" class="btn-link quiet" onClick=${() => onPick?.('storage')}>Want to manage your own storage?</button>`;
  }

  return html`<div class="sync-section">
    <${SyncStatus} sync=${sync} identity=${identity} off=${off} />
    ${body}
    ${welcome && hosted ? html`<${Welcome} error=${accountError || status?.error} closed=${closed}
      syncing=${status?.state !== 'error'} onClose=${closeWelcome} />` : null}
  </div>`;
}

// The dialog that opens once after a sign-in. It covers the section, so it
// repeats a failure that the section would show. Escape closes it and
// goes no further: the settings dialog around it stays open.
function Welcome({ error, closed, syncing, onClose }) {
  const dialog = useRef(null);
  useLayoutEffect(() => {
    showModal(dialog.current);
  }, []);
  const escape = (e) => {
    if (e.key !== 'Escape') return;
    e.preventDefault();
    e.stopPropagation();
    onClose();
  };
  return html`<dialog class="welcome" ref=${dialog} aria-label="Signed in" onKeyDown=${escape}
    onCancel=${(e) => { e.preventDefault(); onClose(); }}>
    <h2>You're signed in.</h2>
    ${error ? html`<p class="notice error" role="alert">${error}</p>` : null}
    ${closed ? html`<p>This account is closed.</p>` : syncing ? html`<p>Your notes are syncing.</p>` : null}
    <div class="welcome-acts"><button type="button" class="btn btn-primary" autofocus onClick=${onClose}>Done</button></div>
  </dialog>`;
}
