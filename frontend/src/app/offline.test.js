// The worker's registration and the reload that follows a new worker, over a
// stand-in worker container and a hand-run clock; and the version About reads.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { RECHECK_MS, registerOfflineWorker, WORKER_URL } from './offline.js';
import { runningVersion } from './running-version.js';

function container({ controller = null, register = async () => ({}) } = {}) {
  const c = new EventTarget();
  c.controller = controller;
  c.registered = [];
  c.register = (url) => {
    c.registered.push(url);
    return register(url);
  };
  c.takeControl = () => c.dispatchEvent(new Event('controllerchange'));
  return c;
}

function clock() {
  const due = [];
  return {
    setTimeout: (fn, ms) => due.push({ fn, ms }),
    tick() {
      const now = due.splice(0);
      for (const { fn, ms } of now) {
        assert.equal(ms, RECHECK_MS);
        fn();
      }
    },
    get pending() { return due.length; },
  };
}

function start(options) {
  const reloads = [];
  const timers = clock();
  const offline = registerOfflineWorker({ timers, reload: () => reloads.push(1), busy: () => false, ...options });
  return { offline, reloads, timers };
}

test('the worker beside the page is registered, and a refusal is ignored', async () => {
  const ok = container();
  start({ container: ok });
  await null;
  assert.deepEqual(ok.registered, [WORKER_URL]);

  const refusing = container({ register: () => Promise.reject(new DOMException('no', 'SecurityError')) });
  start({ container: refusing });
  const throwing = container({ register: () => { throw new TypeError('no'); } });
  start({ container: throwing });
  await new Promise((r) => setTimeout(r, 10));
  assert.equal(refusing.registered.length, 1);
  assert.deepEqual(start({ container: undefined }).offline.offered.value, false);
});

test('the first worker of a visit does not reload the page; every later one reloads it once', () => {
  const fresh = container();
  const { reloads } = start({ container: fresh });
  fresh.takeControl();
  assert.equal(reloads.length, 0, 'the first worker takes over a page served by the network');
  fresh.takeControl();
  assert.equal(reloads.length, 1, 'a later worker brings a new version');
  fresh.takeControl();
  assert.equal(reloads.length, 1, 'one reload is already under way');

  const controlled = container({ controller: {} });
  const second = start({ container: controlled });
  controlled.takeControl();
  assert.equal(second.reloads.length, 1);
});

test('a reload waits while typed text is on the page, offers itself, and comes when the text is gone', () => {
  let typing = true;
  const c = container({ controller: {} });
  const { offline, reloads, timers } = start({ container: c, busy: () => typing });
  c.takeControl();
  assert.equal(reloads.length, 0);
  assert.equal(offline.offered.value, true);
  timers.tick();
  timers.tick();
  assert.equal(reloads.length, 0, 'still typing');
  c.takeControl();
  assert.equal(timers.pending, 1, 'one watch, however many workers come');
  typing = false;
  timers.tick();
  assert.equal(reloads.length, 1);
  assert.equal(timers.pending, 0);
});

test('About reads the version between the quotes of the worker\'s constant, or nothing', async () => {
  const answer = (status, body) => async (url) => {
    assert.equal(url, WORKER_URL);
    return new Response(body, { status });
  };
  const worker = "// made by the build\nconst VERSION = 'v0123456789ab';\nconst FILES = [];\n";
  assert.equal(await runningVersion({ fetch: answer(200, worker) }), 'v0123456789ab');
  assert.equal(await runningVersion({ fetch: answer(404, worker) }), null);
  assert.equal(await runningVersion({ fetch: answer(200, 'self.addEventListener()') }), null);
  assert.equal(await runningVersion({ fetch: async () => { throw new TypeError('Failed to fetch'); } }), null);
});
