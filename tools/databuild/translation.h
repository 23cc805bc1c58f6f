#ifndef TOVANEL_TOOLS_DATABUILD_TRANSLATION_H_
#define TOVANEL_TOOLS_DATABUILD_TRANSLATION_H_

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model.h"
#include "output.h"

namespace tovanel::databuild {

// A built-in translation: what its manifest says, its books in reading
// order and, when it numbers verses its own way, its map to the KJV's.
struct Translation {
  std::string id;
  std::string abbr;
  std::string name;
  int version = 1;
  std::string versification = "standard";
  std::string license = "Public domain";
  std::vector<Book> books;
  std::optional<Json> versification_map;  // {"base": "kjv", "toBase": {...}}
  std::vector<std::string> skipped;       // source slots left empty, "gen.5.32"
};

// Puts the books in reading order and checks that the translation has
// exactly the expected books with the expected chapter counts, and that
// every chapter passes ValidateChapter. `file` names the source.
void CheckTranslation(Translation* t, const std::string& file);

// Writes the translation's book files, its map and its manifest under
// `bible`/<id>/ and returns its catalog entry.
Json WriteTranslation(const std::filesystem::path& bible, const Translation& t);

// The book table of a manifest: id, name, chapters, aliases per book.
Json BooksJson(const Translation& t);

}  // namespace tovanel::databuild

#endif  // TOVANEL_TOOLS_DATABUILD_TRANSLATION_H_
