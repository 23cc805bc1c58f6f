import { test } from 'node:test';
import assert from 'node:assert/strict';

import { createDevice } from './device.js';
import { createRouter, format, parse } from './router.js';

// The parts of a window the router uses: a session history of fragments,
// replaceState/pushState/back, and the hashchange and popstate events.
class HashWindow extends EventTarget {
  constructor(hash = '') {
    super();
    this.entries = [{ hash, state: null }];
    this.index = 0;
    const win = this;
    this.location = { get hash() { return win.entries[win.index].hash; } };
    this.history = {
      get state() { return win.entries[win.index].state; },
      get length() { return win.entries.length; },
      pushState: (state, _, url) => {
        win.entries = [...win.entries.slice(0, win.index + 1), { hash: url, state }];
        win.index++;
      },
      replaceState: (state, _, url) => { win.entries[win.index] = { hash: url, state }; },
      back: () => {
        win.index--;
        queueMicrotask(() => win.dispatchEvent(new Event('popstate')));
      },
    };
  }

  // What typing an address or following a link does.
  navigate(hash) {
    this.history.pushState(null, '', hash);
    this.dispatchEvent(new Event('hashchange'));
  }
}

function memoryDevice(record) {
  const map = new Map(record ? [['tovanelbooks.device', JSON.stringify(record)]] : []);
  return createDevice({
    storage: { getItem: (k) => map.get(k) ?? null, setItem: (k, v) => map.set(k, v), removeItem: (k) => map.delete(k) },
  });
}

function start(hash, last) {
  const win = new HashWindow(hash);
  const device = memoryDevice(last ? { last } : null);
  const router = createRouter({ device, window: win });
  return { win, device, router, route: () => router.route() };
}

const READ = { page: 'read', storyId: null, shared: null, search: null, settings: null, verse: null };

test('parse reads a plain reader address', () => {
  const cases = [
    ['#/kjv/john/3/16', { translation: 'kjv', book: 'john', chapter: 3, verse: 16 }],
    ['#/kjv/john/3', { translation: 'kjv', book: 'john', chapter: 3, verse: null }],
    ['kjv/john', { translation: 'kjv', book: 'john', chapter: 1, verse: null }],
    ['#/kjv/john/x/y', { translation: 'kjv', book: 'john', chapter: 1, verse: null }],
    ['#/kjv/john/0/0', { translation: 'kjv', book: 'john', chapter: 1, verse: null }],
    ['#/kjv/john/-3/2.5', { translation: 'kjv', book: 'john', chapter: 1, verse: null }],
    ['#/kjv/john/99999999999999999999', { translation: 'kjv', book: 'john', chapter: 1, verse: null }],
    ['#/kjv', null], ['#//john/1', null], ['', null], [null, null], [undefined, null],
  ];
  for (const [address, place] of cases) assert.deepEqual(parse(address), place, String(address));
});

test('format writes every page', () => {
  const place = { translation: 'web', book: 'ps', chapter: 23, verse: null };
  assert.equal(format({ ...READ, ...place }), '#/web/ps/23');
  assert.equal(format({ ...READ, ...place, verse: 4 }), '#/web/ps/23/4');
  assert.equal(format({ ...READ, ...place, page: 'story', storyId: 'abc' }), '#/stories/abc/web/ps/23');
  assert.equal(format({ ...READ, ...place, page: 'shared', shared: 'Zm9v' }), '#story=Zm9v/web/ps/23');
});

test('every address form reads as its route', () => {
  const last = '#/web/ps/23';
  const lastPlace = { translation: 'web', book: 'ps', chapter: 23, verse: null };
  const cases = [
    ['#/kjv/john/3', { ...READ, translation: 'kjv', book: 'john', chapter: 3 }, '#/kjv/john/3'],
    ['#/kjv/john/3/16', { ...READ, translation: 'kjv', book: 'john', chapter: 3, verse: 16 }, '#/kjv/john/3/16'],
    ['#/kjv/john', { ...READ, translation: 'kjv', book: 'john', chapter: 1 }, '#/kjv/john/1'],
    ['', { ...READ, ...lastPlace }, last],
    ['#', { ...READ, ...lastPlace }, last],
    ['#<img src=x onerror=alert(1)>', { ...READ, ...lastPlace }, last],
    ['#%E0%A4%A', { ...READ, ...lastPlace }, last],
    ['#/stories', { ...READ, ...lastPlace, page: 'story' }, '#/stories'],
    ['#/stories/abc', { ...READ, ...lastPlace, page: 'story', storyId: 'abc' }, '#/stories/abc'],
    ['#/stories/abc/kjv/rom/8/28', { ...READ, page: 'story', storyId: 'abc', translation: 'kjv', book: 'rom', chapter: 8, verse: 28 },
      '#/stories/abc/kjv/rom/8/28'],
    ['#/search?q=grace%20alone', { ...READ, ...lastPlace, search: 'grace alone' }, '#/search?q=grace%20alone'],
    ['#/search?q=100%', { ...READ, ...lastPlace, search: '100%' }, '#/search?q=100%'],
    ['#story=Zm9v', { ...READ, ...lastPlace, page: 'shared', shared: 'Zm9v' }, '#story=Zm9v'],
    ['#story=Zm9v/kjv/gen/1', { ...READ, page: 'shared', shared: 'Zm9v', translation: 'kjv', book: 'gen', chapter: 1 },
      '#story=Zm9v/kjv/gen/1'],
    ['#/kjv/john/3/16?settings=sync', { ...READ, translation: 'kjv', book: 'john', chapter: 3, verse: 16, settings: 'sync' },
      '#/kjv/john/3/16?settings=sync'],
    ['#/kjv/john?settings', { ...READ, translation: 'kjv', book: 'john', chapter: 1, settings: '' }, '#/kjv/john/1?settings'],
    ['#/search?q=x&settings=history', { ...READ, ...lastPlace, search: 'x', settings: 'history' }, '#/search?q=x&settings=history'],
    ['#/stories/abc?settings=sync', { ...READ, ...lastPlace, page: 'story', storyId: 'abc', settings: 'sync' },
      '#/stories/abc?settings=sync'],
    ['#/settings', { ...READ, ...lastPlace, settings: 'sync' }, '#/web/ps/23?settings=sync'],
    ['#/addons', { ...READ, ...lastPlace, settings: 'versions' }, '#/web/ps/23?settings=versions'],
  ];
  for (const [hash, expected, address] of cases) {
    const { win, route } = start(hash, last);
    assert.deepEqual(route(), expected, hash);
    assert.equal(win.location.hash, address, hash);
    assert.equal(win.entries.length, 1, `${hash}: corrections add no history entry`);
  }
});

test('with no last place read the fallback is John 1 in the KJV', () => {
  for (const last of [undefined, 'garbage', '#/', 42]) {
    const win = new HashWindow('');
    const router = createRouter({ device: memoryDevice(last === undefined ? null : { last }), window: win });
    assert.equal(win.location.hash, '#/kjv/john/1');
    assert.deepEqual(router.route(), { ...READ, translation: 'kjv', book: 'john', chapter: 1 });
  }
});

test('the last place read follows the reader and the places a study names, never a bare study', () => {
  const { win, device } = start('#/kjv/john/3/16');
  assert.equal(device.get('last'), '#/kjv/john/3');
  win.navigate('#/stories/abc');
  assert.equal(device.get('last'), '#/kjv/john/3');
  win.navigate('#/stories/abc/web/rom/8');
  assert.equal(device.get('last'), '#/web/rom/8');
  const fresh = start('#/stories/abc', '#/asv/gen/2');
  assert.deepEqual([fresh.route().book, fresh.route().chapter], ['gen', 2]);
  assert.equal(fresh.device.get('last'), '#/asv/gen/2');
});

test('a study route keeps the place already held', () => {
  const { win, route } = start('#/kjv/john/3/16');
  win.navigate('#/stories/abc');
  assert.deepEqual(route(), { ...READ, page: 'story', storyId: 'abc', translation: 'kjv', book: 'john', chapter: 3 });
});

test('go adds an entry and drops the verse unless given; replace adds none and keeps settings open', () => {
  const { win, router, route } = start('#/kjv/john/3/16');
  router.go({ chapter: 4 });
  assert.equal(win.location.hash, '#/kjv/john/4');
  assert.equal(win.entries.length, 2);
  router.go({ book: 'rom', chapter: 8, verse: 28 });
  assert.equal(win.location.hash, '#/kjv/rom/8/28');
  router.settings('reading');
  assert.equal(route().settings, 'reading');
  const entries = win.entries.length;
  router.replace({ chapter: 9 });
  assert.equal(win.location.hash, '#/kjv/rom/9/28?settings=reading');
  assert.equal(win.entries.length, entries);
  router.go({ chapter: 10 });
  assert.equal(win.location.hash, '#/kjv/rom/10');
  assert.equal(route().settings, null);
  router.go({ page: 'story', storyId: 'abc' });
  assert.equal(win.location.hash, '#/stories/abc/kjv/rom/10');
});

test('settings opens with an entry, moves between sections without one, and closes by going back', async () => {
  const { win, router, route } = start('#/kjv/john/3/16');
  router.settings();
  assert.equal(win.location.hash, '#/kjv/john/3/16?settings');
  assert.equal(win.entries.length, 2);
  router.settings('sync');
  assert.equal(win.location.hash, '#/kjv/john/3/16?settings=sync');
  assert.equal(win.entries.length, 2);
  router.closeSettings();
  await new Promise((r) => setTimeout(r));
  assert.equal(win.location.hash, '#/kjv/john/3/16');
  assert.equal(route().settings, null);
});

test('settings opened by the address close by replacing it', () => {
  const { win, router, route } = start('#/search?q=love&settings=history');
  router.closeSettings();
  assert.equal(win.location.hash, '#/search?q=love');
  assert.equal(win.entries.length, 1);
  assert.equal(route().settings, null);
  assert.equal(route().search, 'love');
});

test('the route is a signal that changes only when the route does', async () => {
  const { effect } = await import('@preact/signals-core');
  const { win, router } = start('#/kjv/john/1');
  const seen = [];
  const dispose = effect(() => seen.push(router.route().chapter));
  win.dispatchEvent(new Event('hashchange'));
  win.navigate('#/kjv/john/2');
  dispose();
  router.stop();
  win.navigate('#/kjv/john/5');
  assert.deepEqual(seen, [1, 2]);
  assert.equal(router.route().chapter, 2);
});
