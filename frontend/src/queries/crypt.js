// The log cipher: the whole synced log as one `fa2:` envelope and back.
//   fa2:<salt>:<iv>:<ciphertext>
// Salt: 16 random bytes, drawn once per encrypting function (one per copy
// written). IV: 12 random bytes, fresh for every message. Ciphertext:
// AES-256-GCM of the text's UTF-8 bytes with the 16-byte tag appended. All
// three in standard Base64 with padding. The key is PBKDF2-HMAC-SHA-256 of
// the passphrase over the salt, 200000 rounds, derived once per salt.
export const ITERATIONS = 200000;
export const PREFIX = 'fa2:';
// Base64 works in slices of this many bytes, never a call per byte.
export const CHUNK_BYTES = 8192;

const NO_PASSWORD = 'This log is encrypted and no password was given.';
const WRONG_PASSWORD = 'Could not decrypt with that password.';
const NO_CRYPTO = 'This browser cannot encrypt (no WebCrypto).';

export function toBase64(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += CHUNK_BYTES) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + CHUNK_BYTES));
  }
  return btoa(binary);
}

export function fromBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function subtle() {
  const s = globalThis.crypto?.subtle;
  if (!s) throw new Error(NO_CRYPTO);
  return s;
}

// Derivations by salt text, shared while pending.
function deriver(password) {
  const keys = new Map();
  return (saltText) => {
    if (!keys.has(saltText)) {
      const derived = (async () => {
        const salt = fromBase64(saltText);
        const material = await subtle().importKey('raw', new TextEncoder().encode(password), 'PBKDF2', false, ['deriveKey']);
        return subtle().deriveKey({ name: 'PBKDF2', hash: 'SHA-256', salt, iterations: ITERATIONS }, material,
          { name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
      })();
      keys.set(saltText, derived);
      derived.catch(() => keys.delete(saltText));
    }
    return keys.get(saltText);
  };
}

export const passThrough = () => async (value) => value;

export const isEncrypted = (data) => typeof data === 'string' && data.startsWith(PREFIX);

// A function that encrypts each text it is given under one fresh salt;
// with no password, one that passes text through.
export function encrypt(password) {
  if (!password) return passThrough();
  const saltText = toBase64(globalThis.crypto.getRandomValues(new Uint8Array(16)));
  const keyFor = deriver(password);
  return async (value) => {
    if (value === null || value === undefined) return value;
    const iv = globalThis.crypto.getRandomValues(new Uint8Array(12));
    const key = await keyFor(saltText);
    const sealed = new Uint8Array(await subtle().encrypt({ name: 'AES-GCM', iv }, key, new TextEncoder().encode(value)));
    return `${PREFIX}${saltText}:${toBase64(iv)}:${toBase64(sealed)}`;
  };
}

// A function that opens envelopes and gives any other text back as it is
// (a log written before its identity was encrypted).
export function decrypt(password) {
  const keyFor = deriver(password ?? '');
  return async (value) => {
    if (!isEncrypted(value)) return value;
    if (!password) throw new Error(NO_PASSWORD);
    const [saltText, ivText, sealedText] = value.slice(PREFIX.length).split(':');
    fromBase64(saltText ?? '');  // a salt that does not decode fails with the decoder's message
    try {
      const key = await keyFor(saltText);
      const plain = await subtle().decrypt({ name: 'AES-GCM', iv: fromBase64(ivText ?? '') }, key, fromBase64(sealedText ?? ''));
      return new TextDecoder('utf-8', { fatal: true }).decode(plain);
    } catch (error) {
      if (error?.message === NO_CRYPTO) throw error;
      throw new Error(WRONG_PASSWORD);
    }
  };
}
