// Where a bucket's object lives: the bucket in the host name when the name
// allows it, else in the path. The rule is the one the storage's own
// development kit applied, kept to the letter: it decided the addresses
// every configured bucket already answers, so a stricter or looser rule
// would move a reader's data to an address their storage does not serve.

const SCHEME = /^[a-z][a-z0-9+.-]*:\/\//i;
const IPV4_SHAPED = /\d+\.\d+\.\d+\.\d+/;

// Whether a bucket name can be a label of a host name.
export function dnsCompatible(bucket) {
  const name = String(bucket ?? '');
  return /^[a-z0-9][a-z0-9.-]{1,61}[a-z0-9]$/.test(name) && !IPV4_SHAPED.test(name) && !name.includes('..');
}

// The key as a path: one leading and one trailing slash dropped, each
// segment percent-encoded, so that what is signed is exactly what is sent.
// ! ' ( ) * are encoded too: signers and servers disagree on whether to
// encode them when they canonicalise a path, and agree on one that has
// nothing left to encode.
export function encodeKey(key) {
  const segment = (s) => encodeURIComponent(s).replace(/[!'()*]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`);
  return String(key ?? '').replace(/^\//, '').replace(/\/$/, '').split('/').map(segment).join('/');
}

// The object's address. Only the endpoint's scheme, host and port count;
// an endpoint without a scheme is reached over https. A bucket with a dot
// goes in the path on https, since a wildcard certificate covers one label,
// and so does every bucket at an endpoint given as an IP address.
export function s3Url(bucket, endpoint, key) {
  const text = String(endpoint ?? '');
  const address = new URL(SCHEME.test(text) ? text : `https://${text}`);
  const secure = address.protocol === 'https:';
  const path = encodeKey(key);
  // A host that is an IP address takes no bucket label in front of it.
  const literal = address.hostname.startsWith('[') || /^[\d.]+$/.test(address.hostname);
  if (!dnsCompatible(bucket) || (secure && bucket.includes('.')) || literal) {
    return `${address.protocol}//${address.host}/${bucket}/${path}`;
  }
  return `${address.protocol}//${bucket}.${address.host}/${path}`;
}
