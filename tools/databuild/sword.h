#ifndef TOVANEL_TOOLS_DATABUILD_SWORD_H_
#define TOVANEL_TOOLS_DATABUILD_SWORD_H_

#include <filesystem>
#include <string>
#include <vector>

namespace tovanel::databuild {

// One entry of a SWORD Bible module, as stored, in canonical order: a book
// introduction (chapter 0, which carries the book's titles), a chapter
// introduction (verse 0: the chapter milestone and anything before verse
// 1), or a verse.
struct Slot {
  std::string book;  // the lower-cased OSIS name ("gen", "1macc")
  int chapter = 0;
  int verse = 0;
  std::string text;
};

// A SWORD module read through libsword.
struct SwordModule {
  std::string name;           // "KJV"
  std::string versification;  // "KJV", "Vulg"
  std::string source_type;    // "OSIS", "GBF", or empty when the .conf names none
  std::vector<Slot> slots;
};

// Unpacks the zipped module into a scratch directory and reads every book
// introduction, chapter introduction and verse slot of its versification.
SwordModule ReadSwordModule(const std::filesystem::path& zip);

}  // namespace tovanel::databuild

#endif  // TOVANEL_TOOLS_DATABUILD_SWORD_H_
