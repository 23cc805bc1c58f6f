// Runs a command for a view and shows its failure in place: the error's
// sentence goes to `setError` (cleared first) and the answer is null, so the
// view can tell a refused act from a done one.
export function attempt(setError, fn) {
  try {
    setError('');
    return fn();
  } catch (e) {
    setError(e?.message ?? String(e));
    return null;
  }
}
