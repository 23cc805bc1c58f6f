// The desktop program under WebDriver: WebKitWebDriver starts it with
// --automation, and a session reads and acts in its window.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { openDisplay } from './display.js';
import { driveProgram } from './webdriver.js';

let screen;
before(async () => { screen = await openDisplay(); });
after(async () => { await screen?.stop(); });

test('a WebDriver session drives the window: the chapter shows, a click moves on, a script runs', async (t) => {
  const session = await driveProgram({ display: screen.display });
  t.after(() => session.stop());
  assert.equal(await session.address(), 'tovanel://localhost/');
  const verse = await session.waitFor('.verse[data-ref="john.1.1"]');
  assert.equal(await session.text(verse), 'In the beginning was the Word, and the Word was with God, and the Word was God.');
  await session.click(await session.find('a[aria-label="Next chapter"]'));
  await session.waitFor('.verse[data-ref="john.2.1"]', 'marriage in Cana');
  assert.equal(await session.execute(async (n) => (await Promise.resolve(n)) * 2, 21), 42);
});
