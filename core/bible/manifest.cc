/*
 * Reads add-on manifests, the catalog and the translations index from JSON into their structs.
 * ParseCommon fills the fields that a manifest and a catalog entry share, and ParseBooks reads a
 * book table wherever one appears. The callers decide what a missing or numeric "books" means, as
 * the three formats differ there. Each public parser runs inside Named, so its format errors begin
 * with the name of the file. Nothing is returned from a file with a fault: the first one ends the
 * parse.
 */
#include "bible/manifest.h"

#include <set>

#include <nlohmann/json.hpp>

#include "bible/format_error.h"
#include "bible/json_fields.h"

namespace tovanel {
namespace {

using nlohmann::json;

// Plain character ranges, independent of the locale: "1sam" passes, while "Gen", "1 sam" and the
// empty id do not.
bool IsBookId(std::string_view id) {
  if (id.empty()) return false;
  for (const char c : id) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

std::vector<BookEntry> ParseBooks(const json& books) {
  if (!books.is_array()) throw BibleFormatError("books is not a list");
  std::vector<BookEntry> entries;
  // These sets only detect repeats; the order of the books is kept by `entries`.
  std::set<std::string> ids;
  std::set<std::string> aliases;
  for (const json& b : books) {
    BookEntry entry;
    entry.id = TextField(b, "id");
    const std::string where = "book " + entry.id + ": ";
    if (!IsBookId(entry.id)) throw BibleFormatError(where + "an id is lower-case letters and digits");
    if (!ids.insert(entry.id).second) throw BibleFormatError(where + "listed twice");
    entry.name = TextField(b, "name");
    if (entry.name.empty()) throw BibleFormatError(where + "name is empty");
    const std::int64_t chapters = CountField(b, "chapters");
    // Checked while still 64 bits wide, so the cast below cannot cut a large number down to a
    // valid one.
    if (chapters < 1 || chapters > 1000) throw BibleFormatError(where + "chapters must be from 1 to 1000");
    entry.chapters = static_cast<int>(chapters);
    if (b.contains("aliases")) {
      if (!b["aliases"].is_array()) throw BibleFormatError(where + "aliases is not a list");
      for (const json& a : b["aliases"]) {
        const std::string alias = PlainTextValue(a, "an alias");
        // Only the letters A to Z are refused, so digits and spaces may stand in an alias, as in
        // "1 sam".
        for (const char c : alias) {
          if (c >= 'A' && c <= 'Z') throw BibleFormatError(where + "alias " + alias + " is not lower case");
        }
        // The set spans the whole table, so a repeat is refused within one book as well as across
        // two.
        if (!aliases.insert(alias).second) throw BibleFormatError(where + "alias " + alias + " names two books");
        entry.aliases.push_back(alias);
      }
      // Aliases may be left out, but a list that is given must start with the id.
      if (!entry.aliases.empty() && entry.aliases.front() != entry.id) {
        throw BibleFormatError(where + "the first alias is not the book id");
      }
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<std::pair<std::string, std::int64_t>> ParseSizes(const json& object, const char* key) {
  std::vector<std::pair<std::string, std::int64_t>> sizes;
  if (!object.contains(key)) return sizes;
  if (!object[key].is_object()) throw BibleFormatError(std::string(key) + " is not an object");
  // The JSON library keeps object members sorted by key, so the pairs come out in that order and
  // not in the order of the file: "gen" before "exod" in the text gives "exod" first.
  for (const auto& [name, value] : object[key].items()) {
    if (!value.is_number_integer() || value.get<std::int64_t>() < 0) {
      throw BibleFormatError(std::string(key) + "." + name + " is not a whole number");
    }
    sizes.emplace_back(name, value.get<std::int64_t>());
  }
  return sizes;
}

// Keeps "not stated" apart from 0. A field that is present but wrong, such as -1, throws instead
// of counting as absent.
std::optional<std::int64_t> OptionalCount(const json& object, const char* key) {
  if (!object.contains(key)) return std::nullopt;
  return CountField(object, key);
}

// The fields every manifest and catalog entry share; `books` is left to
// the caller because the catalog gives a count.
Manifest ParseCommon(const json& doc) {
  // Needed because ParseJson also lets a list through, and an element of the catalog can be any
  // JSON value.
  if (!doc.is_object()) throw BibleFormatError("a manifest is not a JSON object");
  Manifest m;
  m.id = TextField(doc, "id");
  m.type = TextField(doc, "type");
  m.name = TextField(doc, "name");
  m.abbr = TextField(doc, "abbr");
  m.language = OptionalText(doc, "language");
  m.license = OptionalText(doc, "license");
  if (doc.contains("version")) {
    const json& v = doc["version"];
    if (v.is_string()) {
      m.version = v.get<std::string>();
    } else if (v.is_number_integer()) {
      m.version = std::to_string(v.get<std::int64_t>());
    } else if (v.is_number()) {
      // Integers are handled above, so this branch sees floats: 1.5 becomes "1.5".
      m.version = v.dump();
    } else {
      throw BibleFormatError("version is neither text nor a number");
    }
  }
  m.versification = OptionalText(doc, "versification", "standard");
  m.size = OptionalCount(doc, "size");
  m.sizeRaw = OptionalCount(doc, "sizeRaw");
  // Passing the member as its own fallback leaves the default in one place, the struct. The same
  // goes for `lexicon` and `tags` below.
  m.files = OptionalText(doc, "files", m.files);
  m.compression = OptionalText(doc, "compression");
  m.versificationMap = OptionalText(doc, "versificationMap");
  if (doc.contains("redLetters")) {
    if (!doc["redLetters"].is_boolean()) throw BibleFormatError("redLetters is not true or false");
    m.redLetters = doc["redLetters"].get<bool>();
  }
  m.lexiconSize = OptionalCount(doc, "lexiconSize");
  m.lexiconSizes = ParseSizes(doc, "lexiconSizes");
  m.lexicon = OptionalText(doc, "lexicon", m.lexicon);
  m.tags = OptionalText(doc, "tags", m.tags);
  if (doc.contains("translations")) {
    if (!doc["translations"].is_array()) throw BibleFormatError("translations is not a list");
    for (const json& t : doc["translations"]) {
      TagCoverage coverage;
      coverage.id = TextField(t, "id");
      coverage.quality = OptionalText(t, "quality");
      // A missing size becomes 0 here, unlike the manifest's own sizes, which stay unset.
      coverage.size = t.contains("size") ? CountField(t, "size") : 0;
      coverage.sizeRaw = t.contains("sizeRaw") ? CountField(t, "sizeRaw") : 0;
      coverage.books = ParseSizes(t, "books");
      m.translations.push_back(std::move(coverage));
    }
  }
  if (doc.contains("attribution")) {
    if (!doc["attribution"].is_array()) throw BibleFormatError("attribution is not a list");
    for (const json& line : doc["attribution"]) m.attribution.push_back(PlainTextValue(line, "an attribution line"));
  }
  return m;
}

// Runs `parse` and puts `what` in front of any format error. Calls can nest: a bad book in the
// index reads "translations.json: kjv: book gen: ...", the inner call having added the
// translation. Other exceptions pass through unchanged.
template <typename F>
auto Named(std::string_view what, F&& parse) {
  try {
    return parse();
  } catch (const BibleFormatError& e) {
    throw BibleFormatError(std::string(what) + ": " + e.what());
  }
}

}  // namespace

std::string Manifest::BookFile(std::string_view bookId) const {
  std::string name = files;
  const std::size_t at = name.find("{book}");
  // 6 is the length of "{book}". With "{book}.jsonz" the id "gen" gives "gen.jsonz"; a pattern
  // without the placeholder comes back as it is.
  if (at != std::string::npos) name.replace(at, 6, bookId);
  return name;
}

// The result points into `books`, so it must not be used after that list changes or the manifest
// is gone.
const BookEntry* Manifest::FindBook(std::string_view bookId) const {
  for (const BookEntry& b : books) {
    if (b.id == bookId) return &b;
  }
  return nullptr;
}

Manifest ParseManifest(std::string_view text) {
  return Named("addon.json", [&] {
    const json doc = ParseJson(text, "the manifest");
    Manifest m = ParseCommon(doc);
    // A table is read for whatever type has one, but only a translation must have the field.
    if (doc.contains("books")) {
      m.books = ParseBooks(doc["books"]);
    } else if (m.type == "translation") {
      throw BibleFormatError("a translation has no books");
    }
    return m;
  });
}

std::vector<CatalogEntry> ParseCatalog(std::string_view text) {
  return Named("catalog.json", [&] {
    const json doc = ParseJson(text, "the catalog");
    if (!doc.is_array()) throw BibleFormatError("the catalog is not a list");
    std::vector<CatalogEntry> entries;
    for (const json& e : doc) {
      CatalogEntry entry;
      entry.manifest = ParseCommon(e);
      entry.url = TextField(e, "url");
      if (e.contains("books")) {
        // A full table is kept and counted; otherwise the field must be the count itself, and the
        // manifest's list stays empty. Without the field the count stays 0.
        if (e["books"].is_array()) {
          entry.manifest.books = ParseBooks(e["books"]);
          entry.bookCount = entry.manifest.books.size();
        } else {
          entry.bookCount = static_cast<std::size_t>(CountField(e, "books"));
        }
      }
      // Must run before the push, while back() is still the previous entry. Requiring strictly
      // rising ids catches duplicates too, since equal ids fail the same comparison.
      if (!entries.empty() && entries.back().manifest.id >= entry.manifest.id) {
        throw BibleFormatError(entry.manifest.id + " is out of order or listed twice");
      }
      entries.push_back(std::move(entry));
    }
    return entries;
  });
}

std::vector<TranslationIndexEntry> ParseTranslationsIndex(std::string_view text) {
  return Named("translations.json", [&] {
    const json doc = ParseJson(text, "the translations index");
    if (!doc.is_array()) throw BibleFormatError("the translations index is not a list");
    std::vector<TranslationIndexEntry> entries;
    for (const json& e : doc) {
      TranslationIndexEntry entry;
      entry.id = TextField(e, "id");
      entry.name = TextField(e, "name");
      // A missing table is passed on as null, which ParseBooks refuses as not a list, so every
      // translation in the index needs one.
      entry.books = Named(entry.id, [&] { return ParseBooks(e.contains("books") ? e["books"] : json()); });
      entries.push_back(std::move(entry));
    }
    return entries;
  });
}

}  // namespace tovanel
