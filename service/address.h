#ifndef TOVANEL_SERVICE_ADDRESS_H_
#define TOVANEL_SERVICE_ADDRESS_H_

#include <string>
#include <string_view>

namespace tovanel::sync {

// E-mail addresses as the service keeps them: trimmed, ASCII letters in
// lower case, so "Reader@Example.org " and "reader@example.org" are one
// account.
std::string NormaliseAddress(std::string_view text);

// Whether a normalised address is one the service mails: at most 254
// characters, one "@", a local part of 1 to 64 characters and a domain of
// dot-separated labels, printable ASCII only and none of the characters
// that would let it reach into a mail header (spaces, controls, quotes,
// angle brackets, commas, semicolons, colons, backslashes).
bool IsMailable(std::string_view address);

// `text` percent-encoded as JavaScript's encodeURIComponent does: every
// byte but letters, digits and -_.!~*'() ("+" becomes %2B, "@" %40).
std::string PercentEncode(std::string_view text);

}  // namespace tovanel::sync

#endif  // TOVANEL_SERVICE_ADDRESS_H_
