#include "validate.h"

#include <regex>
#include <vector>

#include "bible/format_error.h"
#include "bible/markup.h"

namespace tovanel::databuild {
namespace {

void CheckPlain(std::string_view text, const char* what) {
  if (text.empty()) throw SourceError(std::string(what) + " is empty");
  // Plain text may hold '&' ("TR & NU read"); a '<' would read as markup.
  if (text.find('<') != std::string_view::npos)
    throw SourceError(std::string(what) + " holds markup: \"" + std::string(text) + "\"");
}

}  // namespace

void ValidateVerse(const Verse& verse) {
  try {
    CheckVerseMarkup(verse.html, verse.footnotes.size());
  } catch (const BibleFormatError& e) {
    throw SourceError(e.what());
  }
  for (const std::string& note : verse.footnotes) CheckPlain(note, "a footnote");

  static const std::regex kCode("[GH][1-9][0-9]*");
  const int length = static_cast<int>(PlainLength(verse.html));
  for (const Tag& t : verse.tags) {
    if (t.start < 0 || t.start >= t.end || t.end > length)
      throw SourceError("tag [" + std::to_string(t.start) + ", " + std::to_string(t.end) + ") " + t.code +
                        " lies outside the verse's " + std::to_string(length) + " characters");
    if (!std::regex_match(t.code, kCode)) throw SourceError("tag code \"" + t.code + "\" is malformed");
  }
}

void ValidateChapter(const Chapter& chapter) {
  int last = 0;
  for (const Item& item : chapter) {
    if (item.kind != Item::Kind::kVerse) {
      CheckPlain(item.text, "a heading, title or colophon");
      continue;
    }
    if (item.verse.number <= last)
      throw SourceError("verse " + std::to_string(item.verse.number) + " follows verse " + std::to_string(last));
    last = item.verse.number;
    try {
      ValidateVerse(item.verse);
    } catch (const SourceError& e) {
      throw SourceError("verse " + std::to_string(item.verse.number) + ": " + e.what());
    }
  }
}

}  // namespace tovanel::databuild
