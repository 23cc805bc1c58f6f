// The version update run: brings every installed add-on to the version its
// site offers, one run at a time, with progress per add-on and a quiet
// notice naming what was updated.
import { signal } from '@preact/signals-core';

export const NOTICE_MS = 8000;

const platformTimers = {
  set: (fn, ms) => setTimeout(fn, ms),
  clear: (id) => clearTimeout(id),
};

// `addons` answers the identity's installed add-ons (every type);
// `refresh` lists the versions again; `identity` answers the identity read.
export function createUpdates({
  bible, strongs = null, addons, refresh = () => {}, identity = () => null,
  timers = platformTimers, now = Date.now,
}) {
  const updating = signal({});
  const updated = signal('');
  const checks = signal({ running: false, at: null, updated: [], unreached: [], pending: [] });
  let inFlight = null;
  let noticeTimer = null;

  function dismiss() {
    if (noticeTimer !== null) timers.clear(noticeTimer);
    noticeTimer = null;
    updated.value = '';
  }

  function notify(names) {
    dismiss();
    updated.value = `${names.join(', ')} updated`;
    noticeTimer = timers.set(dismiss, NOTICE_MS);
  }

  async function afterStrongs() {
    try {
      await strongs.install(identity());
    } catch {
      await strongs.load().catch(() => null);
    }
  }

  async function once() {
    let open = true;
    checks.value = { ...checks.peek(), running: true };
    try {
      const list = addons() ?? [];
      const result = await bible.update(list, (id, done, total) => {
        if (open) updating.value = { ...updating.peek(), [id]: { done, total } };
      });
      open = false;
      updating.value = {};
      const switched = new Set(result.switched.map((m) => m.id));
      const pending = [...new Set([
        ...checks.peek().pending.filter((id) => !switched.has(id)),
        ...result.failed.map((m) => m.id),
      ])];
      checks.value = {
        ...checks.peek(),
        at: now(),
        updated: result.updated.map((m) => m.id),
        unreached: result.unreached.map((a) => a.id),
        pending,
      };
      if (switched.size) {
        await refresh();
        if (switched.has('strongs') && strongs) await afterStrongs();
      }
      if (result.updated.length) notify(result.updated.map((m) => m.name ?? m.id));
      return result;
    } finally {
      open = false;
      updating.value = {};
      checks.value = { ...checks.peek(), running: false };
    }
  }

  return {
    updating,
    updated,
    checks,
    dismiss,
    // One run at a time: a call during a run gets that run's result.
    run() {
      if (!bible?.update) return Promise.resolve(null);
      inFlight ??= once().finally(() => { inFlight = null; });
      return inFlight;
    },
    stop: dismiss,
  };
}
