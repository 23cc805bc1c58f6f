// The app's own keys, heard on the window: Command or Control K and "/"
// open search, "\" shows or hides the notes, the arrows move by chapter.
// Keys typed into a field, a dialog or a picker's panel are theirs.
const isTyping = (el) => !!el?.closest?.('input, select, textarea, [contenteditable=""], [contenteditable="true"], dialog, [role="dialog"], .panel');

// `acts`: { active() (false while Settings is open), reading(), openSearch,
// toggleNotes (absent without notes), goPrev, goNext }. Answers the handler.
export function appKeys(acts) {
  return (e) => {
    if (!acts.active() || e.defaultPrevented) return;
    if ((e.key === 'k' || e.key === 'K') && (e.metaKey || e.ctrlKey) && !e.altKey) {
      e.preventDefault();
      acts.openSearch();
      return;
    }
    if (e.metaKey || e.ctrlKey || e.altKey || isTyping(e.target)) return;
    if (e.key === '/') { e.preventDefault(); acts.openSearch(); }
    else if (e.key === '\\' && acts.toggleNotes) { e.preventDefault(); acts.toggleNotes(); }
    else if (e.key === 'ArrowLeft' && !e.shiftKey && acts.reading()) { e.preventDefault(); acts.goPrev(); }
    else if (e.key === 'ArrowRight' && !e.shiftKey && acts.reading()) { e.preventDefault(); acts.goNext(); }
  };
}
