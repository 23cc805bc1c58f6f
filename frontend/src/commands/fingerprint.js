// A short summary of a log text that tells a remote already holding exactly
// this text from one where something changed, without keeping a copy:
// `<length>:<a>:<b>`, the length in UTF-16 code units and two 32-bit FNV-1a
// passes over those code units with different bases and primes, in base 36.
// One pass over a megabyte collides often enough to matter, and a collision
// here skips an upload the remote needed.
export function fingerprint(text) {
  const s = text ?? '';
  let a = 2166136261;
  let b = 3735928559;
  for (let i = 0; i < s.length; i++) {
    const unit = s.charCodeAt(i);
    a = Math.imul(a ^ unit, 16777619);
    b = Math.imul(b ^ unit, 16777639);
  }
  return `${s.length}:${(a >>> 0).toString(36)}:${(b >>> 0).toString(36)}`;
}
