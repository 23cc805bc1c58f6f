#ifndef TOVANEL_TOOLS_DATABUILD_VALIDATE_H_
#define TOVANEL_TOOLS_DATABUILD_VALIDATE_H_

#include <string>
#include <string_view>

#include "model.h"

namespace tovanel::databuild {

// The verse's html with every element removed.
std::string PlainText(std::string_view html);

// Checks a finished verse against the invariants every reader of the book
// files relies on: only the closed set of elements and attributes, no
// character entities, `i`/`dn` only inside `wj`, `dn` only inside `i` and
// `ins`, poetry markers inside no element, footnote markers numbered 0, 1,
// 2 ... in order and one per footnote, plain-text footnotes, and tags
// inside the verse's plain text with well-formed codes. Throws SourceError
// naming the first fault.
void ValidateVerse(const Verse& verse);

// Checks a chapter's items: verse numbers rise, texts of headings, titles
// and colophons are non-empty plain text. `place` prefixes messages.
void ValidateChapter(const Chapter& chapter);

}  // namespace tovanel::databuild

#endif  // TOVANEL_TOOLS_DATABUILD_VALIDATE_H_
