// The first screen: the reading screen the app opens with on a device that
// has never run it, made at build time so that the start page can paint it
// before any module runs, as it paints the last screen on later starts
// (src/app/last-screen.js). It is made the way the app saves a last screen:
// by the app itself, run in headless Chromium on a fresh profile, in a
// window the size of the desktop program's first window. Its markup is the
// app's own, so the live view that replaces it draws the same thing.
import { existsSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { startServer } from '../serve.mjs';

// The browser the build runs the app in.
export const BROWSER = process.env.CHROMIUM ?? '/usr/bin/chromium';
// The desktop program's first window (shell/main.cc).
const WINDOW = { width: 1100, height: 800 };
// How long the saved screen must hold still to be the screen the app
// settles on, and how long the app may take to get there.
const STILL_MS = 1500;
const WITHIN_MS = 60000;

// The screen `page` saves once its app is ready and the saved screen has
// held still for STILL_MS.
async function settledScreen(page) {
  const read = () => page.evaluate(() => document.documentElement.dataset.boot === 'ready'
    && localStorage.getItem('tovanelbooks.screen'));
  const until = Date.now() + WITHIN_MS;
  let saved = await read();
  let since = Date.now();
  while (!saved || Date.now() - since < STILL_MS) {
    if (Date.now() > until) throw new Error(`nothing settled within ${WITHIN_MS / 1000} s`);
    await page.waitForTimeout(250);
    const now = await read();
    if (now !== saved) [saved, since] = [now, Date.now()];
  }
  return saved;
}

// Runs the app in `root` (a deployment whose start page holds no first
// screen) and answers the screen it saves once it has settled:
// { address, style, html }, as a last screen's record holds them. Throws,
// saying why, when the app saves none.
export async function captureFirstScreen(root) {
  const { chromium } = await import('playwright-core');
  const { server, url } = await startServer({ root });
  const profile = await mkdtemp(join(tmpdir(), 'tovanel-first-screen-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: BROWSER,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
    viewport: WINDOW,
    serviceWorkers: 'block',
  });
  try {
    const page = context.pages()[0] ?? (await context.newPage());
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(url);
    const saved = await settledScreen(page).catch((e) => {
      throw new Error(`the app saved no screen to start with (${e.message})${errors.length ? `: ${errors.join('; ')}` : ''}`);
    });
    const { address, style, html } = JSON.parse(saved);
    return { address, style, html };
  } finally {
    await context.close();
    await new Promise((r) => {
      server.close(r);
      server.closeAllConnections();
    });
    await rm(profile, { recursive: true, force: true });
  }
}

// Whether the browser the first screen is made in is there.
export const canCaptureFirstScreen = () => existsSync(BROWSER);
