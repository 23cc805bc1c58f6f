#ifndef TOVANEL_TOOLS_DATABUILD_VALIDATE_H_
#define TOVANEL_TOOLS_DATABUILD_VALIDATE_H_

#include <string>

#include "model.h"

namespace tovanel::databuild {

// Checks a finished verse against the invariants every reader of the book
// files relies on: markup that the core's CheckVerseMarkup accepts,
// plain-text footnotes, and tags inside the verse's plain text with
// well-formed codes. Throws SourceError
// naming the first fault.
void ValidateVerse(const Verse& verse);

// Checks a chapter's items: verse numbers rise, texts of headings, titles
// and colophons are non-empty plain text. `place` prefixes messages.
void ValidateChapter(const Chapter& chapter);

}  // namespace tovanel::databuild

#endif  // TOVANEL_TOOLS_DATABUILD_VALIDATE_H_
