#ifndef TOVANEL_SHELL_UPDATER_MINISIGN_H_
#define TOVANEL_SHELL_UPDATER_MINISIGN_H_

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tovanel::shell {

// A key or signature file that breaks the minisign format, or a signature
// that does not verify. The message is one sentence for the log.
class SignatureError : public std::runtime_error {
 public:
  explicit SignatureError(const std::string& message) : std::runtime_error(message) {}
};

using KeyId = std::array<std::uint8_t, 8>;

// A minisign public key: Ed25519, named by an 8-byte key id.
struct PublicKey {
  KeyId id{};
  std::array<std::uint8_t, 32> key{};
};

// A minisign secret key, already decrypted.
struct SecretKey {
  KeyId id{};
  std::array<std::uint8_t, 64> key{};  // libsodium's Ed25519 secret key
};

// A minisign signature. The legacy form signs the file's bytes; the
// prehashed form signs their BLAKE2b-512 digest. The global signature
// covers the file signature followed by the trusted comment, so the
// comment cannot be changed without the key.
struct Signature {
  bool prehashed = true;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The text of a public-key file ("untrusted comment: ..." then the key
// line), or the key line alone.
PublicKey ParsePublicKey(std::string_view text);
// The text of a signature file: untrusted comment, signature line,
// "trusted comment: ..." and the global signature line.
Signature ParseSignature(std::string_view text);
// The text of a secret-key file; `password` opens an encrypted one and is
// not used for a key stored unencrypted.
SecretKey ParseSecretKey(std::string_view text, std::string_view password);

// Throws SignatureError unless `signature` is `key`'s valid signature of
// `data` with its trusted comment.
void Verify(const PublicKey& key, const Signature& signature, std::span<const std::uint8_t> data);

// A prehashed signature of `data` with `trusted_comment`, and the text of
// its signature file.
Signature Sign(const SecretKey& key, std::span<const std::uint8_t> data, std::string_view trusted_comment);
std::string SignatureFileText(const Signature& signature);

// The public half of `key`, and the text of its public-key file.
PublicKey PublicKeyOf(const SecretKey& key);
std::string PublicKeyFileText(const PublicKey& key);

// The 16 hexadecimal digits that name a key id, as minisign shows them.
std::string KeyIdText(const KeyId& id);

// The value of the "version:" field of a trusted comment (fields are
// separated by tabs or spaces), or nothing when it has none.
std::optional<std::string_view> TrustedVersion(std::string_view trusted_comment);

// Base64 (standard alphabet, padded) of `bytes`, and back; Decode answers
// nothing for text that is not base64. Spaces and line ends are not skipped.
std::string Base64Encode(std::span<const std::uint8_t> bytes);
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace tovanel::shell

#endif  // TOVANEL_SHELL_UPDATER_MINISIGN_H_
