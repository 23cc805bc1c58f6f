/*
 * Runs signatures through the whole path the updater depends on: sign, write as file text, parse
 * back, verify. NewKey makes fresh key pairs under a chosen id, and LegacySign builds the unhashed
 * form that Sign does not. VerifyError turns the exception from Verify into its text, with an
 * empty string for success, so the tests can compare the exact reason for a refusal.
 */
#include "updater/minisign.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

namespace tovanel::shell {
namespace {

// The span borrows the text's memory, so the text must outlive every use of it.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The id is one repeated byte but the key pair is random, so two calls with the same id give keys
// that share an id and nothing else.
SecretKey NewKey(std::uint8_t id) {
  SecretKey key;
  key.id.fill(id);
  std::array<std::uint8_t, 32> pk{};
  // sodium_init answers 1 when it has already run, so only a negative result is a failure.
  EXPECT_EQ(sodium_init() < 0, false);
  crypto_sign_keypair(pk.data(), key.key.data());
  return key;
}

// A legacy signature signs the bytes themselves, as older minisign does.
Signature LegacySign(const SecretKey& key, std::string_view data, std::string comment) {
  // Sign fills in the id and the comment; the form flag and both signatures are then replaced.
  Signature s = Sign(key, Bytes(data), comment);
  s.prehashed = false;
  crypto_sign_detached(s.signature.data(), nullptr, Bytes(data).data(), data.size(), key.key.data());
  // The global signature covers the signature's bytes followed by the comment, so it has to be
  // made after the new signature is in place.
  std::vector<std::uint8_t> global(s.signature.begin(), s.signature.end());
  global.insert(global.end(), comment.begin(), comment.end());
  crypto_sign_detached(s.global_signature.data(), nullptr, global.data(), global.size(), key.key.data());
  return s;
}

std::string VerifyError(const PublicKey& key, const Signature& s, std::string_view data) {
  try {
    Verify(key, s, Bytes(data));
    return "";
  } catch (const SignatureError& e) {
    return e.what();
  }
}

TEST(Minisign, BothSignatureFormsSurviveTheirFilesAndVerify) {
  const SecretKey key = NewKey(7);
  const PublicKey pub = ParsePublicKey(PublicKeyFileText(PublicKeyOf(key)));
  EXPECT_EQ(pub.id, key.id);
  for (const Signature& made : {Sign(key, Bytes("archive"), "timestamp:1\tfile:a.tar.gz\tversion:1.0.0"),
                                LegacySign(key, "archive", "timestamp:1\tfile:a.tar.gz\tversion:1.0.0")}) {
    const Signature read = ParseSignature(SignatureFileText(made));
    EXPECT_EQ(read.prehashed, made.prehashed);
    EXPECT_EQ(read.trusted_comment, "timestamp:1\tfile:a.tar.gz\tversion:1.0.0");
    EXPECT_EQ(VerifyError(pub, read, "archive"), "");
    EXPECT_EQ(VerifyError(pub, read, "archivE"), "the signature does not match the release archive");
  }
}

TEST(Minisign, RefusesAnotherKeyAndAChangedComment) {
  const SecretKey key = NewKey(1);
  const Signature s = Sign(key, Bytes("data"), "version:1.0.0");
  EXPECT_EQ(VerifyError(PublicKeyOf(NewKey(2)), s, "data"),
            "the signature was made with key 0101010101010101, not with the release key 0202020202020202");
  // Another key that claims the same id still fails.
  EXPECT_EQ(VerifyError(PublicKeyOf(NewKey(1)), s, "data"), "the signature does not match the release archive");
  // The archive's signature still holds here, so the refusal can come only from the global
  // signature.
  Signature changed = s;
  changed.trusted_comment = "version:9.0.0";
  EXPECT_EQ(VerifyError(PublicKeyOf(key), changed, "data"), "the signature's trusted comment was changed after signing");
}

TEST(Minisign, RefusesTextsThatAreNotMinisignFiles) {
  const SecretKey key = NewKey(3);
  const std::string good = SignatureFileText(Sign(key, Bytes("x"), "c"));
  // With newlines at 10 and 30, this takes 30 - 10 - 1 = 19 characters from position 11: the
  // second line without its newline.
  const std::string line2 = good.substr(good.find('\n') + 1, good.find('\n', good.find('\n') + 1) - good.find('\n') - 1);
  for (const std::string& text : std::vector<std::string>{
           "", "untrusted comment: x\n", good.substr(0, good.size() / 2),
           "untrusted comment: x\n" + line2 + "\nnot a trusted comment\nAAAA\n",
           "untrusted comment: x\n!!!!\ntrusted comment: c\nAAAA\n"}) {
    EXPECT_THROW(ParseSignature(text), SignatureError) << text;
  }
  for (const std::string& text : std::vector<std::string>{"", "RWQ=", "untrusted comment: k\nline one\nline two\n"}) {
    EXPECT_THROW(ParsePublicKey(text), SignatureError) << text;
  }
}

TEST(Minisign, KeyIdsPrintAsMinisignShowsThem) {
  // The id prints from its last byte to its first, as a little-endian number does.
  EXPECT_EQ(KeyIdText({0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}), "EFCDAB8967452301");
}

TEST(Minisign, TrustedVersionIsTheVersionField) {
  EXPECT_EQ(TrustedVersion("timestamp:1\tfile:a.tar.gz\tversion:0.5.15"), "0.5.15");
  EXPECT_EQ(TrustedVersion("version:1.0.0 file:x"), "1.0.0");
  // "version:" counts only at the start of a field, and here it stands inside the file field.
  EXPECT_EQ(TrustedVersion("timestamp:1\tfile:version:2.tar.gz"), std::nullopt);
  EXPECT_EQ(TrustedVersion(""), std::nullopt);
}

TEST(Minisign, Base64RoundTripsAndRefusesOtherText) {
  EXPECT_EQ(Base64Encode(Bytes("minisign")), "bWluaXNpZ24=");
  EXPECT_EQ(Base64Decode("bWluaXNpZ24="), "minisign");
  // In turn: missing padding, a space inside, a trailing newline, a character outside the
  // alphabet.
  for (const char* bad : {"bWluaXNpZ24", "bWlu aXNpZ24=", "bWluaXNpZ24=\n", "*"}) EXPECT_EQ(Base64Decode(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace tovanel::shell
