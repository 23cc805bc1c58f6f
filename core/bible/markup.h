#ifndef TOVANEL_BIBLE_MARKUP_H_
#define TOVANEL_BIBLE_MARKUP_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace tovanel {

// Verse markup is text with a closed set of inline elements:
//   <i>..</i>                                supplied words
//   <span class="wj|dn|ins">..</span>        words of Jesus, divine name, inscription
//   <span class="q" data-l="1|2"></span>     empty marker starting a line of poetry
//   <sup class="fn" data-i="N"></sup>        empty footnote marker, N indexes `fn`
// Nesting: `i` and `dn` may sit inside `wj`; `dn` inside `i` and `ins`;
// footnote markers anywhere; poetry markers only at the top level.
// Footnote markers carry data-i 0, 1, 2 ... in order. No character entities.

// The plain text of a verse: its markup with every element removed, markers
// contributing nothing. Lenient: anything between '<' and '>' is dropped, so
// an add-on with unexpected markup still reads. This is the one text that
// note anchors, Strong's tags and the search index count in; the page's
// rendered verse (its text nodes less the footnote letters) reads the same.
std::string PlainText(std::string_view html);

// The length of PlainText(html) in UTF-16 code units: the unit of every
// offset into a verse (note anchors, Strong's tags, search marks).
std::size_t PlainLength(std::string_view html);

// Checks `html` against the rules above and that it holds exactly
// `footnotes` footnote markers. Throws BibleFormatError naming the fault.
void CheckVerseMarkup(std::string_view html, std::size_t footnotes);

}  // namespace tovanel

#endif  // TOVANEL_BIBLE_MARKUP_H_
