// The opener's link-click script, injected at the start of every page.
// See opener.h.
(() => {
  const PROTOCOLS = ['http:', 'https:', 'mailto:', 'tel:'];
  // On the window, so that the page's own handlers have run first.
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
    if (!link) return;
    if (link.getAttribute('target') !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(link.getAttribute('href'), document.baseURI);
    } catch {
      return;
    }
    if (!PROTOCOLS.includes(url.protocol) || !window.__TOVANEL__) return;
    event.preventDefault();
    window.__TOVANEL__.opener.openUrl(url.href).catch(() => {});
  });
})();
