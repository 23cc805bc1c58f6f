// The desktop program under WebDriver: WebKitWebDriver starts it with
// --automation, and a session reads and acts in its window.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { newHome, openDisplay, removeHome } from './display.js';
import { anyFileHolds } from './files.js';
import { driveProgram } from './webdriver.js';

let screen;
before(async () => { screen = await openDisplay(); });
after(async () => { await screen?.stop(); });

test('a WebDriver session drives the window: the chapter shows, a click moves on, a script runs', async (t) => {
  const session = await driveProgram({ display: screen.display });
  t.after(() => session.stop());
  // The start page, once the app has named the place it opens or before.
  assert.match(await session.address(), /^tovanel:\/\/localhost\/(#\/kjv\/john\/1)?$/);
  const verse = await session.waitFor('.verse[data-ref="john.1.1"]');
  assert.equal(await session.text(verse), 'In the beginning was the Word, and the Word was with God, and the Word was God.');
  await session.click(await session.find('a[aria-label="Next chapter"]'));
  await session.waitFor('.verse[data-ref="john.2.1"]', 'marriage in Cana');
  assert.equal(await session.execute(async (n) => (await Promise.resolve(n)) * 2, 21), 42);
});

test('a run points the page at another service and public address; the other settings stay as built', async (t) => {
  const env = { TOVANEL_APP_URL: 'http://127.0.0.1:9/app/', TOVANEL_VANTRY_URL: 'https://sync.staging.example:8443' };
  const session = await driveProgram({ display: screen.display, env });
  t.after(() => session.stop());
  const settings = await session.until('the page\'s settings', async () => ({ ...await import('./src/wasm/build-settings.js') }));
  const built = await import('../../frontend/src/wasm/build-settings.js');
  assert.deepEqual(settings, { ...built, APP_URL: env.TOVANEL_APP_URL, VANTRY_URL: env.TOVANEL_VANTRY_URL });
});

test("the interface face skips the families WebKitGTK cannot find, and shows the font the page's own list comes to", async (t) => {
  const session = await driveProgram({ display: screen.display });
  t.after(() => session.stop());
  await session.waitFor('.verse[data-ref="john.1.1"]');
  const faces = await session.execute(() => {
    const own = [...document.styleSheets].flatMap((sheet) => [...sheet.cssRules])
      .find((rule) => rule.selectorText === ':root' && rule.style.getPropertyValue('--font-ui'))
      .style.getPropertyValue('--font-ui').trim();
    const widthIn = (family, weight) => {
      const span = document.createElement('span');
      Object.assign(span.style, { fontFamily: family, fontWeight: weight, fontSize: '17px', position: 'absolute', whiteSpace: 'nowrap' });
      span.textContent = 'Revelation 22 · KJV · Settings, in sync';
      document.body.append(span);
      const width = span.getBoundingClientRect().width;
      span.remove();
      return width;
    };
    return {
      own,
      used: getComputedStyle(document.documentElement).getPropertyValue('--font-ui').trim(),
      widths: [400, 600].map((weight) => [widthIn(own, weight), widthIn('var(--font-ui)', weight)]),
    };
  });
  assert.match(faces.own, /^Inter, ui-sans-serif, system-ui, .*Arial, sans-serif$/);
  assert.equal(faces.used, 'Inter, system-ui, sans-serif');
  for (const [own, used] of faces.widths) assert.equal(used, own);
});

// Whether the app has taken the place of the screen the start page painted
// first, and drawn John 1.
const tookOver = () => document.documentElement.dataset.boot === 'ready' && !document.getElementById('last-screen')
  && document.querySelector('#app .verse[data-ref="john.1.1"]');

test('a first start paints the first screen the build made, a later start the screen the last one left; the app then takes their place', async (t) => {
  const home = await newHome();
  t.after(() => removeHome(home));
  const first = await driveProgram({ display: screen.display, home });
  try {
    await first.until('the app to take over', tookOver);
    assert.equal(await first.execute(() => performance.getEntriesByName('last-screen').length), 1, 'the first screen was painted');
    await first.until('the screen to be saved', () => localStorage.getItem('tovanelbooks.screen')?.includes('In the beginning'));
    // The test ends the program outright: it waits for WebKit to have
    // written the storage out, as it does soon after.
    const deadline = Date.now() + 30000;
    while (!await anyFileHolds(home, 'tovanelbooks.screen')) {
      assert.ok(Date.now() < deadline, 'the saved screen reached the disk');
      await sleep(200);
    }
  } finally {
    await first.stop();
  }
  const later = await driveProgram({ display: screen.display, home });
  t.after(() => later.stop());
  await later.until('the app to take over', tookOver);
  assert.deepEqual(await later.execute(() => ({
    painted: performance.getEntriesByName('last-screen').length,
    chapters: document.querySelectorAll('.chapter').length,
    marked: document.documentElement.hasAttribute('data-last-screen'),
  })), { painted: 1, chapters: 1, marked: false });
});
