#ifndef TOVANEL_SHARE_BASE64URL_H_
#define TOVANEL_SHARE_BASE64URL_H_

#include <optional>
#include <string>
#include <string_view>

// Base64url (RFC 4648, section 5: '-' for '+' and '_' for '/'), written
// without '=' padding, as links carry it.
namespace tovanel {

std::string Base64UrlEncode(std::string_view bytes);

// The bytes of `text`, which may lack its padding; nothing when `text`
// holds a character outside the alphabet (padding included), has a length
// no base64 text has, or leaves bits set past its last whole byte.
std::optional<std::string> Base64UrlDecode(std::string_view text);

// Whether every character of `text` is in the base64url alphabet.
bool IsBase64Url(std::string_view text);

}  // namespace tovanel

#endif  // TOVANEL_SHARE_BASE64URL_H_
