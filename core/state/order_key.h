#ifndef TOVANEL_STATE_ORDER_KEY_H_
#define TOVANEL_STATE_ORDER_KEY_H_

#include <optional>
#include <string>
#include <string_view>

namespace tovanel {

// Order keys place notes within a study. A key is the digits after the
// point of a base-62 fraction between 0 and 1, over the alphabet
// 0-9A-Za-z (which is in character-code order, so keys compare as plain
// text). A key is never empty and never ends in '0': nothing sorts between
// "V" and "V0". Every key Between makes keeps that, given neighbours that
// have it.

// A key strictly between `a` and `b`; nothing for `a` is the very start,
// nothing for `b` the very end. Throws std::invalid_argument "No order key
// sorts between <a> and <b>" when a is not below b, or when either is not a
// well-formed key (which only a damaged log could hold).
std::string Between(const std::optional<std::string>& a, const std::optional<std::string>& b);

}  // namespace tovanel

#endif  // TOVANEL_STATE_ORDER_KEY_H_
