#ifndef TOVANEL_TOOLS_DATABUILD_CONVERT_SWORD_H_
#define TOVANEL_TOOLS_DATABUILD_CONVERT_SWORD_H_

#include <string>
#include <string_view>
#include <vector>

#include "model.h"
#include "sword.h"

namespace tovanel::databuild {

// What to take from a module beyond the verse text.
struct SwordOptions {
  bool tags = false;         // Strong's tags of word groups
  bool book_titles = false;  // the main title of each book
  // The Darby writes a footnote in place of the space between two words
  // ("beginning<note/>God"): a space goes back after the marker.
  bool note_stands_for_space = false;
};

// Turns the slots of an OSIS or GBF module into books, in the module's
// order. Empty verse slots are left out (their numbers are skipped) and
// listed in `skipped` as "Gen.5.32". `file` names the source in messages.
std::vector<Book> ConvertSword(const SwordModule& module, const SwordOptions& options, std::string_view file,
                               std::vector<std::string>* skipped);

// One verse of OSIS markup; exposed for tests. Titles found before the
// verse's text go to `before`, colophons to `after`.
Verse ConvertOsisVerse(std::string_view osis, const SwordOptions& options, int number, bool paragraph,
                       std::vector<Item>* before, std::vector<Item>* after);

}  // namespace tovanel::databuild

#endif  // TOVANEL_TOOLS_DATABUILD_CONVERT_SWORD_H_
