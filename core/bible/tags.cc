/*
 * Reads a JSON file of word tags into a TagBook and checks it against the book it describes.
 * ParseTags enforces what can be judged from the file alone: shape, codes, verse numbers and
 * non-empty ranges. CheckTags needs the Book as well and relies on that first pass, since it tests
 * a tag's end but not its start.
 */
#include "bible/tags.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "bible/format_error.h"
#include "bible/json_fields.h"
#include "bible/markup.h"
#include "text/utf16.h"

namespace tovanel {
namespace {

using nlohmann::json;

// Refusing a zero in second place rules out leading zeros ("H07225") and the number 0 alike; a
// trailing letter, as in "G1007a", fails the digit test.
bool IsCode(std::string_view code) {
  if (code.size() < 2 || (code[0] != 'G' && code[0] != 'H') || code[1] == '0') return false;
  return std::all_of(code.begin() + 1, code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A verse key: a decimal number from 1 without leading zeros.
int VerseKey(const std::string& key) {
  if (key.empty() || key.size() > 4 || key[0] == '0' ||
      !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    throw BibleFormatError("verse key \"" + key + "\" is not a verse number");
  }
  // At most four digits remain, so the value stays within 9999 and stoi cannot overflow. With
  // leading zeros refused, two different keys cannot give the same verse.
  return std::stoi(key);
}

WordTag ParseTag(const json& t) {
  // The parser stores an integer as unsigned when it has no minus sign, so -1 and 1.5 both fail
  // here.
  if (!t.is_array() || t.size() != 3 || !t[0].is_number_unsigned() || !t[1].is_number_unsigned() || !t[2].is_string()) {
    throw BibleFormatError("tag " + t.dump() + " is not [start, end, code]");
  }
  WordTag tag{t[0].get<std::uint32_t>(), t[1].get<std::uint32_t>(), t[2].get<std::string>()};
  if (tag.start >= tag.end) throw BibleFormatError("tag " + t.dump() + " is empty or reversed");
  if (!IsCode(tag.code)) throw BibleFormatError("tag " + t.dump() + " has no Strong's code");
  return tag;
}

}  // namespace

TagBook ParseTags(std::string_view text) {
  const json doc = ParseJson(text, "tag file");
  TagBook book;
  book.id = TextField(doc, "id");
  // contains is also false when doc is not an object, and it guards the lookup: [] on a const json
  // needs the key to exist.
  if (!doc.contains("chapters") || !doc["chapters"].is_array()) {
    throw BibleFormatError(book.id + ": chapters is not a list");
  }
  const json& chapters = doc["chapters"];
  for (std::size_t c = 0; c < chapters.size(); ++c) {
    // The next emplace_back may move the chapters, so this reference is used only within its own
    // round.
    std::vector<VerseTags>& verses = book.chapters.emplace_back();
    try {
      if (!chapters[c].is_object()) throw BibleFormatError("a chapter is not an object");
      for (const auto& [key, tags] : chapters[c].items()) {
        VerseTags verse{VerseKey(key), {}};
        if (!tags.is_array()) throw BibleFormatError("verse " + key + " has no list of tags");
        for (const json& t : tags) verse.tags.push_back(ParseTag(t));
        verses.push_back(std::move(verse));
      }
    } catch (const BibleFormatError& e) {
      // Adds book and chapter, so the messages thrown inside need not carry them.
      throw BibleFormatError(book.id + " " + std::to_string(c + 1) + ": " + e.what());
    }
    // Object keys arrive in text order ("10" before "2"); keep verse order.
    std::sort(verses.begin(), verses.end(), [](const VerseTags& a, const VerseTags& b) { return a.verse < b.verse; });
  }
  return book;
}

void CheckTags(const TagBook& tags, const Book& book) {
  if (tags.id != book.id) throw BibleFormatError("tags of " + tags.id + " checked against " + book.id);
  for (std::size_t c = 0; c < tags.chapters.size(); ++c) {
    for (const VerseTags& v : tags.chapters[c]) {
      const std::string where = tags.id + " " + std::to_string(c + 1) + ":" + std::to_string(v.verse);
      // Looked up even for an empty tag list, so a key for an absent verse is refused with or
      // without tags.
      const Verse* verse = FindVerse(book, static_cast<int>(c + 1), v.verse);
      if (!verse) throw BibleFormatError(where + ": tags for a verse the book does not have");
      const std::size_t length = Utf16Length(PlainText(verse->html));
      for (const WordTag& tag : v.tags) {
        // The end is exclusive and may equal the length: in a verse of 54 units, 54 passes and 55
        // does not.
        if (tag.end > length) {
          throw BibleFormatError(where + ": tag " + tag.code + " ends at " + std::to_string(tag.end) +
                                 " past the verse's " + std::to_string(length) + " characters");
        }
      }
    }
  }
}

}  // namespace tovanel
