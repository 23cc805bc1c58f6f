#ifndef TOVANEL_BIBLE_BOOK_H_
#define TOVANEL_BIBLE_BOOK_H_

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tovanel {

// One verse of a book file. Invariants (checked by ParseBook): `number` is
// at least 1 and rises within a chapter (a number may be skipped); `html` is
// verse markup (bible/markup.h) holding exactly one footnote marker per
// element of `footnotes`, in order.
struct Verse {
  int number = 0;
  std::string html;
  bool paragraph = false;  // the verse opens a new paragraph
  std::vector<std::string> footnotes;
};

// A heading between verses. Its text is plain text, never markup.
struct Heading {
  enum class Kind {
    kSection,      // a heading within the chapter ("BOOK I", "ALEPH.")
    kBookTitle,    // the book's full title, first item of chapter 1
    kDescriptive,  // a psalm's superscription
  };
  Kind kind = Kind::kSection;
  std::string text;
};

// The subscription after an epistle's last verse; plain text.
struct Colophon {
  std::string text;
};

using Item = std::variant<Verse, Heading, Colophon>;

// A parsed book file: the chapters in order, chapter 1 first, each its items
// in reading order.
struct Book {
  std::string id;
  std::string name;
  std::vector<std::vector<Item>> chapters;
};

// Parses and checks a (decompressed) book file. Throws BibleFormatError
// naming the book, chapter and verse of the first fault.
Book ParseBook(std::string_view json);

// The verse `number` of `chapter` (from 1), or null when either is missing.
const Verse* FindVerse(const Book& book, int chapter, int number);

// The plain text of one verse, or the empty text when the chapter or verse
// is not in the book.
std::string VerseText(const Book& book, int chapter, int number);

}  // namespace tovanel

#endif  // TOVANEL_BIBLE_BOOK_H_
