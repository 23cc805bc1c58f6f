#ifndef TOVANEL_TOOLS_DATABUILD_CONVERT_USFM_H_
#define TOVANEL_TOOLS_DATABUILD_CONVERT_USFM_H_

#include <string_view>

#include "model.h"

namespace tovanel::databuild {

// Turns one USFM book file into a book. Keeps paragraph starts at verse
// beginnings, poetry lines (\q, \q1, \li: level 1; \q2 and deeper: level
// 2), supplied words (\add) as italics, words of Jesus (\wj), footnotes
// (their \ft, \fq, \fqa texts; the \fr reference left out), descriptive
// titles (\d), and headings (\ms Psalter books, \sp speakers, \qc and \s).
// Strong's attributes of \w, cross references (\x) and published labels
// (\vp, \cl, \cp) are dropped; \qs, \sc, \bd, \it, \bk keep only their
// text. Everything before the first \c (titles, introductions) is left
// out. Throws SourceError naming `file`, the line and the verse on any
// marker it does not know or any text outside a verse.
Book ConvertUsfm(std::string_view usfm, std::string_view file);

}  // namespace tovanel::databuild

#endif  // TOVANEL_TOOLS_DATABUILD_CONVERT_USFM_H_
