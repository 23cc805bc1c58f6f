#include "translation.h"

#include <algorithm>

#include "books.h"
#include "validate.h"

namespace tovanel::databuild {

namespace {

// Chapters the book has in this translation: the DRA's Esther carries the
// Greek additions as chapters 11-16, its Daniel the Greek chapters 13-14.
int ExpectedChapters(const Translation& t, const BookInfo& b) {
  if (t.versification == "vulgate" && b.id == "esth") return 16;
  if (t.versification == "vulgate" && b.id == "dan") return 14;
  return b.chapters;
}

const BookInfo& InfoOf(const Book& book) { return *FindBook(book.id); }

}  // namespace

void CheckTranslation(Translation* t, const std::string& file) {
  const bool deutero = t->versification == "vulgate";
  for (const Book& b : t->books)
    if (!FindBook(b.id)) throw SourceError(file + ": book \"" + b.id + "\" is not one of the built-in books");
  std::vector<Book> ordered;
  for (const BookInfo& info : AllBooks()) {
    if (info.deuterocanonical && !deutero) continue;
    auto it = std::find_if(t->books.begin(), t->books.end(), [&](const Book& b) { return b.id == info.id; });
    if (it == t->books.end()) throw SourceError(file + ": book \"" + std::string(info.id) + "\" is missing");
    ordered.push_back(std::move(*it));
  }
  if (ordered.size() != t->books.size()) throw SourceError(file + ": holds a book twice or a book not expected");
  t->books = std::move(ordered);
  for (const Book& b : t->books) {
    const int expected = ExpectedChapters(*t, InfoOf(b));
    if (static_cast<int>(b.chapters.size()) != expected)
      throw SourceError(file + ": " + b.id + " has " + std::to_string(b.chapters.size()) + " chapters, not " +
                        std::to_string(expected));
    for (std::size_t c = 0; c < b.chapters.size(); ++c) {
      const std::string place = file + ": " + b.id + " " + std::to_string(c + 1) + ": ";
      if (b.chapters[c].empty()) throw SourceError(place + "the chapter is empty");
      try {
        ValidateChapter(b.chapters[c]);
      } catch (const SourceError& e) {
        throw SourceError(place + e.what());
      }
    }
  }
}

Json BooksJson(const Translation& t) {
  Json books = Json::array();
  for (const Book& b : t.books) {
    const BookInfo& info = InfoOf(b);
    Json j = Json::object();
    j["id"] = b.id;
    j["name"] = info.name;
    j["chapters"] = b.chapters.size();
    j["aliases"] = Json::array();
    for (std::string_view a : info.aliases) j["aliases"].push_back(a);
    books.push_back(std::move(j));
  }
  return books;
}

Json WriteTranslation(const std::filesystem::path& bible, const Translation& t) {
  const std::filesystem::path dir = bible / t.id;
  Sizes sizes;
  for (const Book& b : t.books)
    sizes += WriteJson(dir / (b.id + ".jsonz"), BookJson(b, std::string(InfoOf(b).name)));
  if (t.versification_map) WriteJson(dir / "versification.json", *t.versification_map);

  Json m = Json::object();
  m["id"] = t.id;
  m["type"] = "translation";
  m["name"] = t.name;
  m["abbr"] = t.abbr;
  m["language"] = "en";
  m["license"] = t.license;
  m["version"] = std::to_string(t.version);
  m["versification"] = t.versification;
  m["size"] = sizes.stored;
  m["sizeRaw"] = sizes.raw;
  m["compression"] = "gzip";
  m["files"] = "{book}.jsonz";
  if (t.versification_map) m["versificationMap"] = "versification.json";
  m["books"] = BooksJson(t);
  WriteJson(dir / "addon.json", m);

  Json entry = m;
  entry.erase("files");
  entry.erase("versificationMap");
  entry["books"] = t.books.size();
  entry["url"] = "bible/" + t.id + "/addon.json";
  return entry;
}

}  // namespace tovanel::databuild
