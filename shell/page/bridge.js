// The shell's bridge object, injected at the start of every page. See
// opener.h.
(() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.opener;
  if (!handler || window.__TOVANEL__) return;
  const openUrl = async (url) => {
    if (!(await handler.postMessage(String(url)))) throw new Error('This address cannot be opened.');
  };
  Object.defineProperty(window, '__TOVANEL__', {
    value: Object.freeze({ opener: Object.freeze({ openUrl }) }),
  });
})();
