// Figures for sync of a large log (for reading; nothing here is asserted):
// a 25,000-event log (about 2.5 MB) synced with nothing new, then with 100
// new events on each of two devices, through the in-process store; and the
// log encrypted and decrypted in Chromium.
//   node scripts/bench-sync.mjs            (Chromium needs a display or xvfb-run -a)
import { openBrowser, waitForBoot } from '../frontend/e2e/harness.js';
import { device, memoryBucket, SETTINGS } from '../frontend/e2e/sync-devices.js';

console.warn = () => {};
const bucket = memoryBucket();
const a = await device({ remotes: bucket.remotes });
const story = a.queries.defaultStory(a.me).id;
const lines = [];
for (let i = 0; i < 25000; i++) {
  const id = `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`;
  lines.push(`${1700000000000 + i * 1000}/notes/${id}/create/v1 {"ref":"john.1.${1 + (i % 51)}","body":"A note of about sixty characters, written on verse ${i}.","storyId":"${story}","order":"V${i}"}`);
}
await a.state.importRaw(a.me.id, lines.join('\n'));
await a.sync.configure(a.me, SETTINGS);
console.log(`log: ${a.state.findAllEvents(a.me.id).length} events, ${(bucket.text.length / 1e6).toFixed(2)} MB`);
const b = await device({ remotes: bucket.remotes });
b.state.createDB(a.me.id, {});
b.me = { id: a.me.id };
await b.sync.configure(b.me, SETTINGS);

async function timed(what, work) {
  bucket.log.length = 0;
  const started = performance.now();
  await work();
  console.log(`${what}: ${(performance.now() - started).toFixed(0)} ms, requests ${JSON.stringify(bucket.requests())}`);
}
await timed('nothing new', () => a.sync.syncNow(a.me));
for (let i = 0; i < 100; i++) { a.note(`a ${i}`); b.note(`b ${i}`); }
await timed('100 new on this side, 100 on the other (first device)', () => a.sync.syncNow(a.me));
await timed('then the second device', () => b.sync.syncNow(b.me));
await timed('then the first again', () => a.sync.syncNow(a.me));

const browser = await openBrowser();
const page = await browser.newPage();
await waitForBoot(page);
const text = b.queries.eventsToFile(b.me);
const figures = await page.evaluate(async (log) => {
  const { encrypt, decrypt } = await import('/src/queries/crypt.js');
  const t0 = performance.now();
  const sealed = await encrypt('a passphrase')(log);
  const t1 = performance.now();
  const opened = await decrypt('a passphrase')(sealed);
  const t2 = performance.now();
  return { encrypt: t1 - t0, decrypt: t2 - t1, same: opened === log, size: sealed.length };
}, text);
console.log(`Chromium: encrypt ${figures.encrypt.toFixed(0)} ms, decrypt ${figures.decrypt.toFixed(0)} ms (each with one PBKDF2 of 200000 rounds), envelope ${(figures.size / 1e6).toFixed(2)} MB, round trip ${figures.same ? 'equal' : 'DIFFERENT'}`);
await browser.close();
