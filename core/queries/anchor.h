#ifndef TOVANEL_QUERIES_ANCHOR_H_
#define TOVANEL_QUERIES_ANCHOR_H_

#include <optional>
#include <string_view>

#include "state/json.h"

namespace tovanel {

// A note anchor: where in the text a note hangs, from a character of one
// verse up to (not including) a character of the same or a later verse of
// the same chapter. Fields, in this order: translation, start, end (each a
// point of ref and offset), quote. Offsets count UTF-16 code units of the
// verse's plain text, as the page holds it.

// Whether `ref` is a verse reference: book (lower-case letters and
// digits), chapter and verse, joined by points, as in "john.1.5".
bool IsVerseRef(std::string_view ref);

// The anchor worth keeping, rebuilt from only the fields an anchor is made
// of, points in text order and the quote cut to 500 characters; nothing for
// an absent or null anchor. Throws std::invalid_argument with the reader's
// message for anything else.
std::optional<Json> NormaliseAnchor(const Json& anchor);

}  // namespace tovanel

#endif  // TOVANEL_QUERIES_ANCHOR_H_
