/*
 * Turns the JSON text of one book into a Book of typed items and looks verses up in the result.
 * ParseBook walks the chapters and gives each item to ParseItem, which passes an object with "v"
 * on to ParseVerse. The last verse number travels between these calls by reference and starts
 * again at 0 in each chapter. A format fault inside an item is caught and rethrown on the way out,
 * each level putting its own place in front of the message.
 */
#include "bible/book.h"

#include <nlohmann/json.hpp>

#include "bible/format_error.h"
#include "bible/json_fields.h"
#include "bible/markup.h"

namespace tovanel {
namespace {

using nlohmann::json;

Verse ParseVerse(const json& item, int previous) {
  Verse verse;
  const json& v = item.at("v");
  // The upper bound keeps the later conversion to int in range. A number written 1.0 is refused
  // too, because it is read as a float.
  if (!v.is_number_integer() || v.get<long long>() < 1 || v.get<long long>() > 100000) {
    throw BibleFormatError("verse number " + v.dump() + " is not an integer from 1");
  }
  verse.number = v.get<int>();
  if (verse.number <= previous) {
    throw BibleFormatError("verse " + std::to_string(verse.number) + " follows verse " + std::to_string(previous));
  }
  const std::string where = "verse " + std::to_string(verse.number) + ": ";
  try {
    verse.html = TextField(item, "html");
    if (item.contains("p")) {
      if (item["p"] != true) throw BibleFormatError("p must be true when present");
      verse.paragraph = true;
    }
    if (item.contains("fn")) {
      const json& fn = item["fn"];
      if (!fn.is_array()) throw BibleFormatError("fn is not an array");
      for (const json& note : fn) verse.footnotes.push_back(PlainTextValue(note, "footnote"));
    }
    for (const auto& [key, value] : item.items()) {
      if (key != "v" && key != "html" && key != "p" && key != "fn") throw BibleFormatError("unknown field " + key);
    }
    // Comes after the notes are read because it compares the markers in the markup with their
    // count.
    CheckVerseMarkup(verse.html, verse.footnotes.size());
  } catch (const BibleFormatError& e) {
    throw BibleFormatError(where + e.what());
  }
  return verse;
}

// The "v" test comes first, so an item with both "v" and "h" is read as a verse and refused there
// for its unknown field. Other items have no number, so their errors name the verse before them, 0
// at the start of a chapter.
Item ParseItem(const json& item, int& lastVerse) {
  if (!item.is_object()) throw BibleFormatError("an item is not an object");
  if (item.contains("v")) {
    Verse verse = ParseVerse(item, lastVerse);
    lastVerse = verse.number;
    return verse;
  }
  const std::string after = "after verse " + std::to_string(lastVerse) + ": ";
  try {
    if (item.contains("h")) {
      Heading heading;
      heading.text = PlainTextValue(item["h"], "heading");
      const bool book = item.contains("book");
      const bool descriptive = item.contains("d");
      if ((book && item["book"] != true) || (descriptive && item["d"] != true) || (book && descriptive)) {
        throw BibleFormatError("a heading is either a book title or a descriptive title");
      }
      // The flags count as 0 or 1: "h" with "d" must give size 2, so one more field makes 3 and is
      // refused.
      if (item.size() != 1u + book + descriptive) throw BibleFormatError("a heading has unknown fields");
      if (book) heading.kind = Heading::Kind::kBookTitle;
      if (descriptive) heading.kind = Heading::Kind::kDescriptive;
      return heading;
    }
    if (item.contains("c")) {
      if (item.size() != 1) throw BibleFormatError("a colophon has unknown fields");
      return Colophon{PlainTextValue(item["c"], "colophon")};
    }
    throw BibleFormatError("an item is neither verse, heading nor colophon");
  } catch (const BibleFormatError& e) {
    throw BibleFormatError(after + e.what());
  }
}

}  // namespace

Book ParseBook(std::string_view text) {
  const json doc = ParseJson(text, "book file");
  Book book;
  book.id = TextField(doc, "id");
  book.name = TextField(doc, "name");
  // A missing list becomes a null value, so the array check below covers both cases.
  const json& chapters = doc.contains("chapters") ? doc["chapters"] : json();
  if (!chapters.is_array() || chapters.empty()) throw BibleFormatError(book.id + ": chapters is not a list of chapters");
  for (std::size_t c = 0; c < chapters.size(); ++c) {
    const std::string where = book.id + " " + std::to_string(c + 1);
    if (!chapters[c].is_array()) throw BibleFormatError(where + ": a chapter is not a list of items");
    std::vector<Item>& items = book.chapters.emplace_back();
    int lastVerse = 0;
    try {
      for (const json& item : chapters[c]) {
        items.push_back(ParseItem(item, lastVerse));
        const Heading* heading = std::get_if<Heading>(&items.back());
        // Checked here because ParseItem knows neither the chapter nor the position; size 1 means
        // the item just added is the first.
        if (heading && heading->kind == Heading::Kind::kBookTitle && (c != 0 || items.size() != 1)) {
          throw BibleFormatError("a book title is not the first item of chapter 1");
        }
      }
    } catch (const BibleFormatError& e) {
      throw BibleFormatError(where + ": " + e.what());
    } catch (const json::exception& e) {
      throw BibleFormatError(where + ": " + e.what());
    }
  }
  return book;
}

const Verse* FindVerse(const Book& book, int chapter, int number) {
  // Without the lower bound, chapter 0 would pass the size check and index before the first
  // chapter.
  if (chapter < 1 || static_cast<std::size_t>(chapter) > book.chapters.size()) return nullptr;
  // Numbers may be skipped and headings stand between verses, so a number is no index and the
  // items are searched. The pointer returned points into `book`.
  for (const Item& item : book.chapters[chapter - 1]) {
    const Verse* verse = std::get_if<Verse>(&item);
    if (verse && verse->number == number) return verse;
  }
  return nullptr;
}

std::string VerseText(const Book& book, int chapter, int number) {
  const Verse* verse = FindVerse(book, chapter, number);
  return verse ? PlainText(verse->html) : std::string();
}

}  // namespace tovanel
