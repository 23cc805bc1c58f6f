/*
 * Reads, writes, makes and checks minisign keys and signatures, with libsodium doing the
 * cryptography. The parsers split a text into lines, decode the base64 line to an exact length and
 * copy fields out at fixed offsets; the writers build the same layout in reverse. Sign and Verify
 * share Blake2b512 and GlobalMessage, so both sides work on identical bytes. Every signature
 * involves two steps: one over the file's data or digest, then one over that signature joined with
 * the trusted comment. Failures surface as SignatureError, except in Base64Decode, which answers
 * nothing and leaves the message to its caller.
 */
#include "updater/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace tovanel::shell {
namespace {

// The algorithm tags at the start of a key or signature line.
constexpr std::string_view kEd25519 = "Ed";      // keys; legacy signatures
constexpr std::string_view kPrehashed = "ED";    // signatures of a BLAKE2b-512 digest
constexpr std::string_view kScrypt = "Sc";       // secret key encrypted with scrypt
// The explicit length is needed: built from the literal alone, the view would end at the first NUL
// and be empty.
constexpr std::string_view kNoKdf{"\0\0", 2};    // secret key stored unencrypted
constexpr std::string_view kBlake2b = "B2";      // secret key checksum
constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// sodium_init may be called repeatedly and from several threads, so the functions here call it on
// entry and callers need no setup step.
void NeedSodium() {
  if (sodium_init() < 0) throw SignatureError("the signature library could not start");
}

// The lines of a minisign file, without line ends; a last empty line is dropped.
std::vector<std::string_view> Lines(std::string_view text) {
  // The views point into `text`, which must outlive them. "a\r\nb\n" gives "a" and "b"; "a\n\n"
  // gives "a" and an empty line, since only the end after the last line break is dropped.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The bytes of a base64 line of exactly `size` bytes, or SignatureError
// with `error`.
std::string Decoded(std::string_view line, size_t size, const char* error) {
  std::optional<std::string> bytes = Base64Decode(line);
  if (!bytes || bytes->size() != size) throw SignatureError(error);
  return *bytes;
}

// N comes from the destination array. There is no bounds check here: `from` must hold at least at
// + N bytes, which callers ensure by first decoding to an exact size.
template <size_t N>
void CopyOut(std::string_view from, size_t at, std::array<std::uint8_t, N>& to) {
  std::memcpy(to.data(), from.data() + at, N);
}

std::array<std::uint8_t, 64> Blake2b512(std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, 64> digest{};
  crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
  return digest;
}

// What the global signature covers: the file signature, then the comment.
std::vector<std::uint8_t> GlobalMessage(const Signature& s) {
  std::vector<std::uint8_t> message(s.signature.begin(), s.signature.end());
  message.insert(message.end(), s.trusted_comment.begin(), s.trusted_comment.end());
  return message;
}

}  // namespace

std::string Base64Encode(std::span<const std::uint8_t> bytes) {
  NeedSodium();
  // The length macro counts a terminating NUL: 74 bytes need 100 characters and so a buffer of
  // 101, of which the NUL is removed below.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  NeedSodium();
  // Room for three bytes per four characters, with three spare for an incomplete last group.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t size = 0;
  const char* end = nullptr;
  // Success alone is not enough: given an end pointer, the decoder may stop at a foreign character
  // and still return 0. Comparing `end` with the end of the text refuses such input, as well as
  // anything after the padding.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        nullptr, &size, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

PublicKey ParsePublicKey(std::string_view text) {
  std::vector<std::string_view> lines = Lines(text);
  if (!lines.empty() && lines.front().starts_with(kUntrusted)) lines.erase(lines.begin());
  if (lines.size() != 1) throw SignatureError("the public key is not a minisign public key");
  // 42 bytes: the tag at 0, the key id at 2 and the key at 10.
  const std::string bytes = Decoded(lines[0], 2 + 8 + 32, "the public key is not a minisign public key");
  if (std::string_view(bytes).substr(0, 2) != kEd25519) {
    throw SignatureError("the public key is not an Ed25519 minisign key");
  }
  PublicKey key;
  CopyOut(bytes, 2, key.id);
  CopyOut(bytes, 10, key.key);
  return key;
}

Signature ParseSignature(std::string_view text) {
  const std::vector<std::string_view> lines = Lines(text);
  // Exactly four lines are required, so extra text after the global signature is refused; a final
  // line break is fine because Lines drops it.
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    throw SignatureError("the signature is not a minisign signature file");
  }
  const std::string bytes = Decoded(lines[1], 2 + 8 + 64, "the signature is not a minisign signature file");
  const std::string_view algorithm = std::string_view(bytes).substr(0, 2);
  if (algorithm != kEd25519 && algorithm != kPrehashed) {
    throw SignatureError("the signature uses an algorithm other than Ed25519");
  }
  Signature s;
  // The tag inside the signature line decides whether Verify hashes the data first.
  s.prehashed = algorithm == kPrehashed;
  CopyOut(bytes, 2, s.key_id);
  CopyOut(bytes, 10, s.signature);
  s.trusted_comment = lines[2].substr(kTrusted.size());
  CopyOut(Decoded(lines[3], 64, "the signature is not a minisign signature file"), 0, s.global_signature);
  return s;
}

SecretKey ParseSecretKey(std::string_view text, std::string_view password) {
  NeedSodium();
  std::vector<std::string_view> lines = Lines(text);
  if (!lines.empty() && lines.front().starts_with(kUntrusted)) lines.erase(lines.begin());
  if (lines.size() != 1) throw SignatureError("the secret key is not a minisign secret key");
  // 158 bytes: three tags at 0, 2 and 4, the salt at 6, the two scrypt limits at 38 and 46, and
  // from 54 the 104 bytes that may be encrypted: key id (8), key (64) and checksum (32).
  std::string bytes = Decoded(lines[0], 2 + 2 + 2 + 32 + 8 + 8 + 104, "the secret key is not a minisign secret key");
  const std::string_view view(bytes);
  if (view.substr(0, 2) != kEd25519 || view.substr(4, 2) != kBlake2b) {
    throw SignatureError("the secret key is not an Ed25519 minisign key");
  }
  const std::string_view kdf = view.substr(2, 2);
  const bool encrypted = kdf == kScrypt;
  unsigned char* keynum = reinterpret_cast<unsigned char*>(bytes.data()) + 54;
  if (encrypted) {
    std::uint64_t ops = 0;
    std::uint64_t mem = 0;
    for (int i = 7; i >= 0; --i) {
      // Both limits are little-endian, so the highest byte is taken first: bytes 00 00 10 followed
      // by zeros give 0x100000, or 1048576. The cast prevents sign extension where char is signed.
      ops = ops << 8 | static_cast<std::uint8_t>(bytes[38 + i]);
      mem = mem << 8 | static_cast<std::uint8_t>(bytes[46 + i]);
    }
    std::array<unsigned char, 104> stream{};
    if (crypto_pwhash_scryptsalsa208sha256(stream.data(), stream.size(), password.data(), password.size(),
                                           reinterpret_cast<const unsigned char*>(bytes.data()) + 6, ops,
                                           mem) != 0) {
      throw SignatureError("the secret key could not be decrypted (out of memory)");
    }
    // Decrypts in place by XOR, through a pointer into `bytes`. A wrong password is not noticed
    // here; it only yields garbage that the checksum comparison below rejects.
    for (size_t i = 0; i < stream.size(); ++i) keynum[i] ^= stream[i];
    sodium_memzero(stream.data(), stream.size());
  } else if (kdf != kNoKdf) {
    throw SignatureError("the secret key is encrypted in a way this tool does not know");
  }
  // The checksum covers the algorithm, the key id and the key.
  std::array<unsigned char, 32> check{};
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, check.size());
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(bytes.data()), 2);
  // Has to run after decryption, as the checksum was made over the plain key id and key.
  crypto_generichash_update(&state, keynum, 8 + 64);
  crypto_generichash_final(&state, check.data(), check.size());
  SecretKey key;
  std::memcpy(key.id.data(), keynum, 8);
  std::memcpy(key.key.data(), keynum + 8, 64);
  // minisign leaves the checksum of an unencrypted key empty; such a key
  // must at least hold a matching key pair.
  bool intact = sodium_memcmp(check.data(), keynum + 72, check.size()) == 0;
  // Only an unencrypted key with an all-zero checksum gets this second chance. libsodium's secret
  // key is the seed followed by the public key, so rebuilding the pair from the seed and comparing
  // shows whether the two halves belong together.
  if (!intact && !encrypted && sodium_is_zero(keynum + 72, check.size())) {
    std::array<unsigned char, 32> seed{};
    std::array<unsigned char, 32> pk{};
    std::array<unsigned char, 64> sk{};
    crypto_sign_ed25519_sk_to_seed(seed.data(), key.key.data());
    crypto_sign_seed_keypair(pk.data(), sk.data(), seed.data());
    intact = sodium_memcmp(sk.data(), key.key.data(), sk.size()) == 0;
    sodium_memzero(seed.data(), seed.size());
    sodium_memzero(sk.data(), sk.size());
  }
  // Wipes the decoded key before either way out. `kdf` is a view into this buffer and is
  // overwritten too, so the code below must use `encrypted` instead.
  sodium_memzero(bytes.data(), bytes.size());
  if (!intact) {
    sodium_memzero(key.key.data(), key.key.size());
    throw SignatureError(encrypted ? "the password does not open the secret key"
                                        : "the secret key is damaged (its checksum does not match)");
  }
  return key;
}

void Verify(const PublicKey& key, const Signature& signature, std::span<const std::uint8_t> data) {
  NeedSodium();
  // The key id is only a label and proves nothing; comparing it first gives a message that names
  // both keys instead of a plain mismatch.
  if (signature.key_id != key.id) {
    throw SignatureError("the signature was made with key " + KeyIdText(signature.key_id) + ", not with the release key " +
                         KeyIdText(key.id));
  }
  std::array<std::uint8_t, 64> digest{};
  if (signature.prehashed) {
    digest = Blake2b512(data);
    // From here `data` refers to `digest`, which is declared outside the block so that it is still
    // alive for the check below.
    data = digest;
  }
  if (crypto_sign_verify_detached(signature.signature.data(), data.data(), data.size(), key.key.data()) != 0) {
    throw SignatureError("the signature does not match the release archive");
  }
  // The message includes the file signature just checked, so a validly signed comment from another
  // release cannot be put in its place.
  const std::vector<std::uint8_t> global = GlobalMessage(signature);
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                  key.key.data()) != 0) {
    throw SignatureError("the signature's trusted comment was changed after signing");
  }
}

Signature Sign(const SecretKey& key, std::span<const std::uint8_t> data, std::string_view trusted_comment) {
  NeedSodium();
  // A line break would add lines to the signature file, and ParseSignature accepts exactly four.
  if (trusted_comment.find_first_of("\r\n") != std::string_view::npos) {
    throw SignatureError("a trusted comment is one line");
  }
  Signature s;
  s.prehashed = true;
  s.key_id = key.id;
  s.trusted_comment = trusted_comment;
  const std::array<std::uint8_t, 64> digest = Blake2b512(data);
  crypto_sign_detached(s.signature.data(), nullptr, digest.data(), digest.size(), key.key.data());
  // Must follow the first signing step, because the message starts with s.signature.
  const std::vector<std::uint8_t> global = GlobalMessage(s);
  crypto_sign_detached(s.global_signature.data(), nullptr, global.data(), global.size(), key.key.data());
  return s;
}

std::string SignatureFileText(const Signature& s) {
  // Writes the tag that ParseSignature turns back into `prehashed`, then key id and signature: 74
  // bytes, the length the parser insists on.
  std::vector<std::uint8_t> line(s.prehashed ? kPrehashed.begin() : kEd25519.begin(),
                                 s.prehashed ? kPrehashed.end() : kEd25519.end());
  line.insert(line.end(), s.key_id.begin(), s.key_id.end());
  line.insert(line.end(), s.signature.begin(), s.signature.end());
  return std::string(kUntrusted) + "signature from the Tovanel release key\n" + Base64Encode(line) + "\n" +
         std::string(kTrusted) + s.trusted_comment + "\n" + Base64Encode(s.global_signature) + "\n";
}

PublicKey PublicKeyOf(const SecretKey& key) {
  NeedSodium();
  PublicKey pk;
  pk.id = key.id;
  // Copies the public half stored in the secret key; nothing is recomputed from the seed.
  crypto_sign_ed25519_sk_to_pk(pk.key.data(), key.key.data());
  return pk;
}

std::string PublicKeyFileText(const PublicKey& key) {
  std::vector<std::uint8_t> line(kEd25519.begin(), kEd25519.end());
  line.insert(line.end(), key.id.begin(), key.id.end());
  line.insert(line.end(), key.key.begin(), key.key.end());
  return std::string(kUntrusted) + "minisign public key " + KeyIdText(key.id) + "\n" + Base64Encode(line) + "\n";
}

std::string KeyIdText(const KeyId& id) {
  // minisign reads the id as a little-endian number and prints it in hex.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  // Goes from the last byte to the first: an id of 01, six zero bytes and AB becomes
  // "AB00000000000001".
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    text += kHex[*it >> 4];
    text += kHex[*it & 15];
  }
  return text;
}

// Only extracts text; whether the comment is genuine is for Verify to establish. The answer points
// into `comment` and must not outlive it.
std::optional<std::string_view> TrustedVersion(std::string_view comment) {
  constexpr std::string_view kField = "version:";
  while (!comment.empty()) {
    const size_t end = comment.find_first_of(" \t");
    const std::string_view field = comment.substr(0, end);
    // The first match wins, and the name must start the field: "timestamp:1 version:0.5.15" gives
    // "0.5.15", while "fileversion:2" is passed over. A bare "version:" gives an empty view, not
    // nothing.
    if (field.starts_with(kField)) return field.substr(kField.size());
    if (end == std::string_view::npos) break;
    comment.remove_prefix(end + 1);
  }
  return std::nullopt;
}

}  // namespace tovanel::shell
