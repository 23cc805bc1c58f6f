import { test } from 'node:test';
import assert from 'node:assert/strict';

import { createUpdates, NOTICE_MS } from './updates.js';

// A clock that runs timers only when told to.
function manualTimers() {
  const pending = new Map();
  let next = 1;
  return {
    set: (fn, ms) => { pending.set(next, { fn, ms }); return next++; },
    clear: (id) => pending.delete(id),
    pending,
    fire(ms) {
      for (const [id, t] of [...pending]) if (t.ms <= ms) { pending.delete(id); t.fn(); }
    },
  };
}

// A Bible service whose update answers when the test says so.
function controlledBible() {
  const calls = [];
  return {
    calls,
    update(addons, onProgress) {
      return new Promise((resolve, reject) => calls.push({ addons, onProgress, resolve, reject }));
    },
  };
}

const KJV = { id: 'kjv', name: 'King James Version' };
const WEB = { id: 'web', name: 'World English Bible' };
const tick = () => new Promise((r) => setTimeout(r));

test('a second call during a run joins it; progress after the run ended is ignored', async () => {
  const bible = controlledBible();
  const refreshed = [];
  const timers = manualTimers();
  const u = createUpdates({ bible, addons: () => [KJV, WEB], refresh: () => refreshed.push(1), timers, now: () => 77 });
  const a = u.run();
  const b = u.run();
  assert.equal(bible.calls.length, 1);
  assert.equal(u.checks.value.running, true);
  bible.calls[0].onProgress('kjv', 3, 66);
  assert.deepEqual(u.updating.value, { kjv: { done: 3, total: 66 } });
  bible.calls[0].resolve({ switched: [KJV, WEB], updated: [KJV, WEB], failed: [], unreached: [] });
  assert.equal(await a, await b);
  bible.calls[0].onProgress('web', 9, 66);
  assert.deepEqual(u.updating.value, {});
  assert.deepEqual(u.checks.value, { running: false, at: 77, updated: ['kjv', 'web'], unreached: [], pending: [] });
  assert.equal(refreshed.length, 1);
  assert.equal(u.updated.value, 'King James Version, World English Bible updated');
  timers.fire(NOTICE_MS - 1);
  assert.notEqual(u.updated.value, '');
  timers.fire(NOTICE_MS);
  assert.equal(u.updated.value, '');
  u.run();
  assert.equal(bible.calls.length, 2, 'a run after the last one ended starts anew');
});

test('pending keeps earlier ids that did not switch and adds the failed ones, each once', async () => {
  const bible = controlledBible();
  const u = createUpdates({ bible, addons: () => [], timers: manualTimers() });
  let run = u.run();
  bible.calls[0].resolve({ switched: [], updated: [], failed: [KJV, WEB], unreached: [{ id: 'ylt' }] });
  await run;
  assert.deepEqual(u.checks.value.pending, ['kjv', 'web']);
  assert.deepEqual(u.checks.value.unreached, ['ylt']);
  assert.equal(u.updated.value, '', 'nothing updated, no notice');
  run = u.run();
  bible.calls[1].resolve({ switched: [KJV], updated: [], failed: [WEB], unreached: [] });
  await run;
  assert.deepEqual(u.checks.value.pending, ['web']);
});

test('a failing run ends marked not running and rejects', async () => {
  const bible = controlledBible();
  const u = createUpdates({ bible, addons: () => [], timers: manualTimers() });
  const run = u.run();
  bible.calls[0].reject(new Error('offline'));
  await assert.rejects(run, /offline/);
  assert.equal(u.checks.value.running, false);
});

test("Strong's that switched is installed again, or its manifest loaded when that fails", async () => {
  for (const installFails of [false, true]) {
    const bible = controlledBible();
    const seen = [];
    const strongs = {
      install: async (identity) => { seen.push(`install ${identity.id}`); if (installFails) throw new Error('offline'); },
      load: async () => { seen.push('load'); },
    };
    const u = createUpdates({ bible, strongs, addons: () => [], identity: () => ({ id: 'me' }), timers: manualTimers() });
    const run = u.run();
    await tick();
    bible.calls[0].resolve({ switched: [{ id: 'strongs', name: "Strong's" }], updated: [], failed: [], unreached: [] });
    await run;
    assert.deepEqual(seen, installFails ? ['install me', 'load'] : ['install me']);
  }
});

test('a click dismisses the notice and stops its timer', async () => {
  const bible = controlledBible();
  const timers = manualTimers();
  const u = createUpdates({ bible, addons: () => [], timers });
  const run = u.run();
  bible.calls[0].resolve({ switched: [WEB], updated: [WEB], failed: [], unreached: [] });
  await run;
  assert.equal(timers.pending.size, 1);
  u.dismiss();
  assert.equal(u.updated.value, '');
  assert.equal(timers.pending.size, 0);
});
