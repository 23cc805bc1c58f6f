// One-time links taken off the address before the router reads it: a
// device-setup fragment, a sign-in fragment and the ?sync=bucket query. Each
// leaves the address without adding a history entry.

// The address without its fragment.
const pathOf = (loc) => loc.pathname + loc.search;

// Takes a device-setup fragment off the address; answers it, or ''.
export function takeSetup(win) {
  const { hash } = win.location;
  if (!hash.includes('setup=')) return '';
  win.history.replaceState(win.history.state, '', pathOf(win.location));
  return hash;
}

// Takes a sign-in fragment off the address; answers { code, email } or null.
// The parameters are read as form-encoded, never percent-decoded as a whole
// first, so a %2B the service wrote reads back as a plus sign.
export function takeSignin(win) {
  const { hash } = win.location;
  if (!hash.startsWith('#signin=')) return null;
  const params = new URLSearchParams(hash.slice(1));
  win.history.replaceState(win.history.state, '', pathOf(win.location));
  return { code: params.get('signin') ?? '', email: params.get('email') ?? '' };
}

// Takes ?sync=bucket off the address; answers whether it was there.
export function takeBucketLink(win) {
  const params = new URLSearchParams(win.location.search);
  if (params.get('sync') !== 'bucket') return false;
  win.history.replaceState(win.history.state, '', win.location.pathname + win.location.hash);
  return true;
}
