// Sizes as the reader sees them: megabytes of 1048576 bytes to one decimal
// ("1.5 MB"); nothing for 0 or an unknown size.
export function megabytes(bytes) {
  if (!Number.isFinite(bytes) || bytes <= 0) return '';
  return `${(bytes / 1048576).toFixed(1)} MB`;
}
