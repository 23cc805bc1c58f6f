// Bible text and versification for the page.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <exception>
#include <string>
#include <vector>

#include "bible/book.h"
#include "bible/markup.h"
#include "bible/short_name.h"
#include "versification/numbering.h"

namespace {

using emscripten::val;
using tovanel::Numbering;
using tovanel::Place;

// Runs `f`, turning a C++ exception into a JS Error with its message.
template <typename F>
auto Guard(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::exception& e) {
    val::global("Error").new_(val(std::string(e.what()))).throw_();
  }
  // throw_ leaves by raising the JS exception, so control never gets here; this tells the compiler
  // that no return value is missing.
  __builtin_unreachable();
}

// Pushes in order into a fresh JS array, so a ref with no equivalent gives the page [] and not
// null.
val ToArray(const std::vector<std::string>& refs) {
  val out = val::array();
  for (const std::string& ref : refs) out.call<void>("push", val(ref));
  return out;
}

val ToJs(const Place& place) {
  val out = val::object();
  out.set("book", place.book);
  out.set("chapter", place.chapter);
  // Set only when there is a verse: chapter 9 of "ps" alone crosses as {book: "ps", chapter: 9},
  // and reading its verse in JS gives undefined.
  if (place.verse) out.set("verse", *place.verse);
  return out;
}

Place FromJs(const val& place) {
  Place p{place["book"].as<std::string>(), place["chapter"].as<int>(), std::nullopt};
  const val verse = place["verse"];
  // A missing, null or non-numeric verse leaves nullopt, so what ToJs writes for a whole chapter
  // reads back the same.
  if (verse.isNumber()) p.verse = verse.as<int>();
  return p;
}

std::string PlainText(const std::string& html) { return tovanel::PlainText(html); }

std::string ShortName(const std::string& id, const std::string& name) { return tovanel::ShortName(id, name); }

// Checks a decompressed book file as the core reads it; answers its number
// of verses or throws the fault.
int CheckBook(const std::string& json) {
  return Guard([&] {
    const tovanel::Book book = tovanel::ParseBook(json);
    int verses = 0;
    for (const auto& chapter : book.chapters) {
      // A chapter's items are variants and not all need be verses; the comparison adds 1 for a
      // Verse and 0 for anything else.
      for (const auto& item : chapter) verses += std::holds_alternative<tovanel::Verse>(item);
    }
    return verses;
  });
}

// Serves as the JS constructor, so a broken map reaches the page as an Error. The JS object owns
// the new Numbering, and the page frees it with delete().
Numbering* NumberingOf(const std::string& mapJson) {
  return Guard([&] { return new Numbering(tovanel::ParseVerseMap(mapJson)); });
}

val ToBase(const Numbering& n, const std::string& ref) { return ToArray(n.ToBase(ref)); }
val FromBase(const Numbering& n, const std::string& ref) { return ToArray(n.FromBase(ref)); }

// Null on either side stands for the KJV numbering: "ps.22.1" from the Douay-Rheims to null gives
// ["ps.23.1"].
val Convert(const std::string& ref, const Numbering* from, const Numbering* to) {
  return ToArray(tovanel::Convert(ref, from, to));
}

// The answer can carry a verse although none was asked for: KJV Psalm 10 in the Douay-Rheims is
// chapter 9, verse 22.
val ConvertChapter(const std::string& book, int chapter, const Numbering* from, const Numbering* to) {
  return ToJs(tovanel::ConvertChapter(book, chapter, from, to));
}

val ConvertPlace(const val& place, const Numbering* from, const Numbering* to) {
  return ToJs(tovanel::ConvertPlace(FromJs(place), from, to));
}

}  // namespace

EMSCRIPTEN_BINDINGS(tovanel_bible) {
  using emscripten::allow_raw_pointers;
  emscripten::function("plainText", &PlainText);
  emscripten::function("shortName", &ShortName);
  emscripten::function("checkBook", &CheckBook);
  emscripten::class_<Numbering>("Numbering")
      .constructor(&NumberingOf, allow_raw_pointers())
      .function("toBase", &ToBase)
      .function("fromBase", &FromBase);
  // Embind refuses raw pointers at compile time without this policy; the pointers let the page
  // pass null for a numbering.
  emscripten::function("convert", &Convert, allow_raw_pointers());
  emscripten::function("convertChapter", &ConvertChapter, allow_raw_pointers());
  emscripten::function("convertPlace", &ConvertPlace, allow_raw_pointers());
}
