#ifndef TOVANEL_SERVICE_SECRETS_H_
#define TOVANEL_SERVICE_SECRETS_H_

#include <string>
#include <string_view>

namespace tovanel::sync {

// Secrets and ids drawn from OpenSSL's random source. Codes and tokens are
// stored only as their digests; none of these values ever reaches a log.

// Six decimal digits, uniformly drawn ("000000" to "999999").
std::string NewCode();
// A bearer token: 32 random bytes in unpadded base64url (43 characters).
std::string NewToken();
// An account id: 16 random bytes as 32 lower-case hex digits.
std::string NewId();
// A version tag: 16 random bytes as hex between double quotes. 128 random
// bits make a tag that is never handed out twice, across accounts and
// across an account deleted and made again.
std::string NewTag();
// SHA-256 of `text` as 64 lower-case hex digits.
std::string Digest(std::string_view text);
// Compares two texts in time that depends only on their lengths.
bool SameSecret(std::string_view a, std::string_view b);

}  // namespace tovanel::sync

#endif  // TOVANEL_SERVICE_SECRETS_H_
