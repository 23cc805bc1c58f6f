#ifndef TOVANEL_SHELL_UPDATER_MANIFEST_H_
#define TOVANEL_SHELL_UPDATER_MANIFEST_H_

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "updater/version.h"

namespace tovanel::shell {

// A release manifest, an endpoint or a release that the updater refuses.
// The message is one sentence for the log.
class UpdateError : public std::runtime_error {
 public:
  explicit UpdateError(const std::string& message) : std::runtime_error(message) {}
};

// The version a release manifest offers.
struct Offer {
  std::string version_text;  // as the manifest writes it
  Version version;
};

// Where this platform's archive of the offered release is.
struct Download {
  std::string url;        // the archive's address
  std::string signature;  // the text of its minisign signature file
};

// The keys a manifest's `platforms` may hold for this build, in the order
// they are tried: target, architecture and bundle type, then target and
// architecture ("linux-x86_64-app", "linux-x86_64").
struct PlatformKeys {
  std::string with_bundle;
  std::string plain;
};
PlatformKeys KeysFor(std::string_view target, std::string_view arch);

// Reads the JSON manifest `body`: `version` (Semantic Versioning), and
// optional `notes` and `pub_date` (RFC 3339). Throws UpdateError naming
// what is missing or wrong.
Offer ParseOffer(std::string_view body);

// Reads `url` and `signature` from the first of `keys` present in the
// manifest's `platforms`, or from the manifest itself without `platforms`.
// The signature arrives base64-encoded and is answered decoded. Throws
// UpdateError naming what is missing or wrong.
Download ParseDownload(std::string_view body, const PlatformKeys& keys);

// Throws std::invalid_argument unless `text` is an RFC 3339 date-time
// ("2026-12-17T09:30:00Z", "2026-12-17t09:30:00.5+01:00").
void CheckRfc3339(std::string_view text);

// The manifest address for this build: `endpoint` with {{target}} and
// {{arch}} filled in. Throws UpdateError unless it is an https address.
std::string EndpointUrl(std::string_view endpoint, std::string_view target, std::string_view arch);

}  // namespace tovanel::shell

#endif  // TOVANEL_SHELL_UPDATER_MANIFEST_H_
