#ifndef TOVANEL_SHELL_PERCENT_H_
#define TOVANEL_SHELL_PERCENT_H_

#include <string>
#include <string_view>

namespace tovanel::shell {

// Decodes percent escapes leniently: "%" and two hexadecimal digits become
// that byte; any other "%" stays as it is, like every other character.
// Never fails.
std::string PercentDecode(std::string_view text);

// `bytes` as valid UTF-8: each maximal invalid subsequence becomes U+FFFD,
// the way the web's UTF-8 decoder replaces them.
std::string ValidUtf8(std::string_view bytes);

}  // namespace tovanel::shell

#endif  // TOVANEL_SHELL_PERCENT_H_
