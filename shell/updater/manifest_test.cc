/*
 * Checks the manifest reader through its public functions, with JSON bodies written inline and no
 * network. The signatures in the bodies are base64 of short plain texts, because ParseDownload
 * decodes them without looking at the minisign format. Refusals are compared by their full
 * message, so rewording one in the reader means changing it here too. The date and endpoint tests
 * walk lists of inputs and name the failing one in the output.
 */
#include "updater/manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "updater/minisign.h"

namespace tovanel::shell {
namespace {

const PlatformKeys kKeys = KeysFor("linux", "x86_64");

std::string B64(std::string_view text) {
  return Base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Reads all that a check reads of a manifest offering a newer version.
void ReadAll(std::string_view body) {
  // The offer is read first, so a body with faults in both halves is reported for its version or
  // date.
  ParseOffer(body);
  ParseDownload(body, kKeys);
}

TEST(Manifest, PlatformKeysNameTargetArchitectureAndBundle) {
  EXPECT_EQ(kKeys.with_bundle, "linux-x86_64-app");
  EXPECT_EQ(kKeys.plain, "linux-x86_64");
}

TEST(Manifest, ChoosesTheBundleKeyFirstThenThePlainOne) {
  const std::string sig = B64("sig-file");
  // The plain entry is written first on purpose: the bundle entry must win through the order of
  // the keys tried, not its place in the text.
  const std::string both = R"({"version":"0.5.15","notes":"n","pub_date":"2026-12-17T10:00:00Z","platforms":{
      "linux-x86_64":{"url":"https://h/plain.tar.gz","signature":")" + sig + R"("},
      "linux-x86_64-app":{"url":"https://h/app.tar.gz","signature":")" + sig + R"("}}})";
  const Offer offer = ParseOffer(both);
  EXPECT_EQ(offer.version_text, "0.5.15");
  EXPECT_EQ(offer.version.patch, 15u);
  const Download download = ParseDownload(both, kKeys);
  EXPECT_EQ(download.url, "https://h/app.tar.gz");
  EXPECT_EQ(download.signature, "sig-file");

  const std::string plain = R"({"version":"0.5.15","platforms":{"linux-x86_64":{"url":"https://h/plain.tar.gz","signature":")" +
                            sig + R"("}}})";
  EXPECT_EQ(ParseDownload(plain, kKeys).url, "https://h/plain.tar.gz");

  // With no `platforms` object, the address and signature are read from the top level, and kKeys
  // plays no part.
  const std::string flat = R"({"version":"1.0.0","url":"https://h/flat.tar.gz","signature":")" + sig + R"("})";
  EXPECT_EQ(ParseDownload(flat, kKeys).url, "https://h/flat.tar.gz");
}

TEST(Manifest, EachFaultNamesWhatIsWrong) {
  const std::string sig = B64("s");
  struct Case {
    std::string body;
    std::string message;
  };
  // Each body breaks one rule at the point where reading stops. `{"version":5}` also lacks a
  // `url`, but ParseOffer throws before that is looked for. The last case gives a file path as the
  // signature: its first 16 characters are valid base64, and the dot after them makes the decoder
  // refuse the whole.
  const std::vector<Case> cases = {
      {"not json", "Could not fetch a valid release JSON from the remote: the answer is not a JSON object"},
      {"[1]", "Could not fetch a valid release JSON from the remote: the answer is not a JSON object"},
      {R"({"url":"u","signature":")" + sig + R"("})", "the release JSON has no `version`"},
      {R"({"version":5})", "invalid type for `version` in the release JSON: expected a string"},
      {R"({"version":"0.5"})", "invalid value for `version`: a version has three numbers MAJOR.MINOR.PATCH"},
      {R"({"version":"1.0.0","pub_date":"yesterday","url":"u","signature":")" + sig + R"("})",
       "invalid value for `pub_date`: expected 4 digits at position 0"},
      {R"({"version":"1.0.0","pub_date":"2026-02-30T00:00:00Z","url":"u","signature":")" + sig + R"("})",
       "invalid value for `pub_date`: the day is out of range"},
      {R"({"version":"1.0.0","platforms":{"darwin-aarch64":{"url":"u","signature":")" + sig + R"("}}})",
       "the release JSON has no platform `linux-x86_64-app` or `linux-x86_64`"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"signature":")" + sig + R"("}}})",
       "the platform `linux-x86_64` has no `url`"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64-app":{"url":"u"}}})",
       "the platform `linux-x86_64-app` has no `signature`"},
      {R"({"version":"1.0.0","signature":")" + sig + R"("})", "the release JSON has no `url`"},
      {R"({"version":"1.0.0","url":"u","signature":"/path/to/release.minisig"})",
       "the `signature` is not base64: it must hold the base64 of the contents of the .minisig signature file"},
  };
  for (const Case& c : cases) {
    try {
      ReadAll(c.body);
      // Reached only when nothing was thrown. ADD_FAILURE does not end the test, so the remaining
      // cases still run.
      ADD_FAILURE() << "accepted " << c.body;
    } catch (const UpdateError& e) {
      EXPECT_EQ(e.what(), c.message) << c.body;
    }
  }
}

TEST(Manifest, Rfc3339DateTimes) {
  // Covers either case of the letters, a space as separator, a leap day, a leap second, fractions
  // of different lengths and offsets of both signs.
  for (const char* good : {"2026-12-17T09:30:00Z", "2026-12-17t09:30:00z", "2026-12-17 09:30:00+01:00",
                           "2024-02-29T23:59:60.123456-12:30", "2026-12-17T09:30:00.5Z"}) {
    EXPECT_NO_THROW(CheckRfc3339(good)) << good;
  }
  // Each entry fails at a different step: "2026-12-17T09:30Z" has 'Z' at position 16 where a colon
  // belongs, "+0100" lacks the colon in the offset, and "+026" has a sign in place of a digit.
  for (const char* bad : {"", "2026-12-17", "2026-12-17T09:30Z", "2026-12-17T09:30:00", "2026-13-01T00:00:00Z",
                          "2023-02-29T00:00:00Z", "2026-12-17T24:00:00Z", "2026-12-17T09:30:00.Z",
                          "2026-12-17T09:30:00+0100", "2026-12-17T09:30:00Z trailing", "+026-12-17T09:30:00Z"}) {
    EXPECT_THROW(CheckRfc3339(bad), std::invalid_argument) << bad;
  }
}

TEST(Manifest, EndpointIsFilledInAndMustBeHttps) {
  EXPECT_EQ(EndpointUrl("https://r.example/releases/{{target}}-{{arch}}.json", "linux", "x86_64"),
            "https://r.example/releases/linux-x86_64.json");
  // The address without a scheme and the empty one must get the same refusal as the wrong schemes,
  // since the rule is a required prefix and not a list of forbidden ones.
  for (const char* insecure : {"http://r.example/releases/{{target}}.json", "ftp://r.example/x", "r.example/x", ""}) {
    try {
      EndpointUrl(insecure, "linux", "x86_64");
      ADD_FAILURE() << "accepted " << insecure;
    } catch (const UpdateError& e) {
      EXPECT_STREQ(e.what(), "The configured updater endpoint must use a secure protocol like `https`.");
    }
  }
}

}  // namespace
}  // namespace tovanel::shell
