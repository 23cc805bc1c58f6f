// Shows a dialog element modally (over another modal too), or as a plain
// open dialog where modal dialogs are not supported, and focuses its control
// marked for autofocus.
export function showModal(dialog) {
  if (!dialog || dialog.open) return;
  if (typeof dialog.showModal === 'function') dialog.showModal();
  else dialog.setAttribute('open', '');
  dialog.querySelector('[autofocus]')?.focus();
}
