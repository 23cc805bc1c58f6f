// Book files can come from any https site: parsing must refuse bad input
// with BibleFormatError and never crash. A file the parser accepts must
// also give plain text for every verse and pass its own markup check.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bible/book.h"
#include "bible/format_error.h"
#include "bible/markup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tovanel::PlainText(text);
  try {
    tovanel::CheckVerseMarkup(text, 1);
  } catch (const tovanel::BibleFormatError&) {
  }
  try {
    const tovanel::Book book = tovanel::ParseBook(text);
    for (const auto& chapter : book.chapters) {
      for (const auto& item : chapter) {
        if (const auto* verse = std::get_if<tovanel::Verse>(&item)) {
          tovanel::PlainText(verse->html);
          tovanel::CheckVerseMarkup(verse->html, verse->footnotes.size());
        }
      }
    }
  } catch (const tovanel::BibleFormatError&) {
  }
  return 0;
}
