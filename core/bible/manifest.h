#ifndef TOVANEL_BIBLE_MANIFEST_H_
#define TOVANEL_BIBLE_MANIFEST_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovanel {

// One book of a translation's book table. Invariants (checked on parse): the
// id is lower-case letters and digits; `chapters` is at least 1; `aliases`
// are lower-case, start with the id, and no alias names two books.
struct BookEntry {
  std::string id;
  std::string name;
  int chapters = 0;
  std::vector<std::string> aliases;
};

// The word tags a Strong's add-on carries for one translation.
struct TagCoverage {
  std::string id;
  std::string quality;
  std::int64_t size = 0;
  std::int64_t sizeRaw = 0;
  std::vector<std::pair<std::string, std::int64_t>> books;  // book id -> stored bytes
};

// An add-on manifest (addon.json). Optional fields carry their defaults.
// Whether the id, names, version and address may be installed is the
// install check's question, not the parser's; the parser checks shapes.
struct Manifest {
  std::string id;
  std::string type;  // "translation", "lexicon" or "strongs"
  std::string name;
  std::string abbr;
  std::string language;
  std::string license;
  std::string version;  // a number in the file is written out as text
  std::string versification = "standard";
  std::optional<std::int64_t> size;
  std::optional<std::int64_t> sizeRaw;
  std::vector<BookEntry> books;  // required for translations, in reading order
  std::string files = "{book}.json";
  std::string compression;
  std::string versificationMap;  // file name beside the manifest, or empty
  std::optional<bool> redLetters;

  // Strong's add-on only.
  std::optional<std::int64_t> lexiconSize;
  std::vector<std::pair<std::string, std::int64_t>> lexiconSizes;
  std::string lexicon = "lexicon/{lang}.jsonz";
  std::string tags = "tags/{translation}/{book}.jsonz";
  std::vector<TagCoverage> translations;
  std::vector<std::string> attribution;

  bool Gzip() const { return compression == "gzip"; }
  // The book's file name: `files` with the first "{book}" replaced.
  std::string BookFile(std::string_view bookId) const;
  // The book table entry of `bookId`, or null.
  const BookEntry* FindBook(std::string_view bookId) const;
};

// Parses addon.json; throws BibleFormatError.
Manifest ParseManifest(std::string_view json);

// One entry of catalog.json: a translation's summary (its `books` is a
// count there) or the Strong's manifest whole, with the manifest's address
// relative to the application root.
struct CatalogEntry {
  Manifest manifest;  // `books` stays empty for a translation's entry
  std::size_t bookCount = 0;
  std::string url;
};

// Parses catalog.json; entries are sorted by id. Throws BibleFormatError.
std::vector<CatalogEntry> ParseCatalog(std::string_view json);

// One entry of translations.json.
struct TranslationIndexEntry {
  std::string id;
  std::string name;
  std::vector<BookEntry> books;
};

// Parses translations.json; throws BibleFormatError.
std::vector<TranslationIndexEntry> ParseTranslationsIndex(std::string_view json);

}  // namespace tovanel

#endif  // TOVANEL_BIBLE_MANIFEST_H_
