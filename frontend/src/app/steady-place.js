// Keeping the reading place: the verse at the top of the reader stays where
// it is on screen while the text rewraps (a pane opens, the window resizes,
// a notice comes or goes, a pull folds in new notes).
export function createSteadyPlace({ window: win }) {
  const doc = win.document;
  let held = null;

  const readerEl = () => doc.querySelector('.bible-pane .reader');

  // The first verse whose bottom is below the bar, and its top on screen.
  function measure() {
    const reader = readerEl();
    if (!reader) return null;
    const bar = doc.querySelector('.bar')?.getBoundingClientRect().height ?? 0;
    const top = Math.max(reader.getBoundingClientRect().top, bar);
    for (const verse of reader.querySelectorAll('[data-ref]')) {
      const r = verse.getBoundingClientRect();
      if (r.bottom > top) return { ref: verse.dataset.ref, top: r.top };
    }
    return null;
  }

  function putBack(at) {
    const verse = at && readerEl()?.querySelector(`[data-ref="${CSS.escape(at.ref)}"]`);
    if (!verse) return;
    const delta = verse.getBoundingClientRect().top - at.top;
    if (Math.abs(delta) < 1) return;
    const pane = doc.querySelector('.bible-pane');
    if (pane && pane.scrollHeight > pane.clientHeight) pane.scrollTop += delta;
    else win.scrollBy(0, delta);
  }

  const afterRedraw = () => new Promise((resolve) => win.requestAnimationFrame(() => resolve()));

  // Puts the place back after the next redraw. `measureNow` false keeps the
  // place held before (a resize has already rewrapped the text when heard).
  function hold(measureNow = true) {
    if (measureNow) held = measure() ?? held;
    const at = held;
    afterRedraw().then(() => {
      putBack(at);
      held = measure() ?? held;
    });
  }

  // Runs `fold` (which may change the text) and puts the place back after.
  async function steady(fold) {
    held = measure() ?? held;
    const at = held;
    const result = await fold();
    await afterRedraw();
    putBack(at);
    return result;
  }

  const onScroll = () => { held = measure() ?? held; };
  doc.addEventListener('scroll', onScroll, { capture: true, passive: true });
  const stop = () => doc.removeEventListener('scroll', onScroll, { capture: true, passive: true });

  return { hold, steady, afterRedraw, stop };
}
