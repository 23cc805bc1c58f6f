#ifndef TOVANEL_BIBLE_SHORT_NAME_H_
#define TOVANEL_BIBLE_SHORT_NAME_H_

#include <string>
#include <string_view>

namespace tovanel {

// A book's name for tight places ("1 Sam", "Gen", "Ps"). The stem is the
// id's letters when the id is digits then letters, those digits are the
// name's leading digits, and the first letters agree regardless of case;
// otherwise the first four characters of the name after its digits. The
// full name is kept when the short form would not be shorter.
std::string ShortName(std::string_view id, std::string_view name);

}  // namespace tovanel

#endif  // TOVANEL_BIBLE_SHORT_NAME_H_
