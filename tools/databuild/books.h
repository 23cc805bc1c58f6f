#ifndef TOVANEL_TOOLS_DATABUILD_BOOKS_H_
#define TOVANEL_TOOLS_DATABUILD_BOOKS_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovanel::databuild {

// A book of the built-in translations. `id` is the lower-cased OSIS name,
// `usfm` the USFM book code; `chapters` is the Protestant count (the DRA's
// Esther and Daniel are longer).
struct BookInfo {
  std::string_view id;
  std::string_view usfm;
  std::string_view name;
  int chapters;
  std::vector<std::string_view> aliases;  // the id first
  bool deuterocanonical;
};

// Every book in reading order: the 39 of the Old Testament, the seven the
// DRA adds (after Malachi), the 27 of the New.
std::span<const BookInfo> AllBooks();

// The book with this id or USFM code; nullptr when there is none.
const BookInfo* FindBook(std::string_view id);
const BookInfo* FindBookByUsfm(std::string_view code);

}  // namespace tovanel::databuild

#endif  // TOVANEL_TOOLS_DATABUILD_BOOKS_H_
