/*
 * Holds the fixed list of Bible books and answers lookups in it by id or by USFM code. The list is
 * built once, on the first call to AllBooks, and both lookups walk that same list from the front,
 * so a result points straight into it. Nothing changes the list afterwards, which is why spans and
 * pointers handed out earlier stay usable until the program exits. The aliases are only stored
 * here: neither lookup reads them.
 */
#include "books.h"

namespace tovanel::databuild {

// Returns a view, not a copy, so callers share the one list and must not free its entries.
// Position carries meaning: a new book belongs at its place in reading order, not at the end.
std::span<const BookInfo> AllBooks() {
  // Static because the returned span must outlive the call; a plain local vector would be
  // destroyed on return and leave the span dangling. The language also guarantees that it is
  // initialised exactly once, even when several threads make the first call. The text fields are
  // views of string literals, so they need no owner. The last field is true only for the run from
  // Tobit to 2 Maccabees. Aliases are in lower case, and numbered books list forms with and
  // without a space, such as "1 sam" and "1sam".
  static const std::vector<BookInfo> kBooks = {
      {"gen", "GEN", "Genesis", 50, {"gen", "gn", "ge"}, false},
      {"exod", "EXO", "Exodus", 40, {"exod", "exo", "ex"}, false},
      {"lev", "LEV", "Leviticus", 27, {"lev", "lv"}, false},
      {"num", "NUM", "Numbers", 36, {"num", "nm", "nu"}, false},
      {"deut", "DEU", "Deuteronomy", 34, {"deut", "deu", "dt"}, false},
      {"josh", "JOS", "Joshua", 24, {"josh", "jos"}, false},
      {"judg", "JDG", "Judges", 21, {"judg", "jdg"}, false},
      {"ruth", "RUT", "Ruth", 4, {"ruth", "rth", "rt", "rut", "ru"}, false},
      {"1sam", "1SA", "1 Samuel", 31, {"1sam", "1 sam", "1 sa", "1 s", "1 sm", "1sa"}, false},
      {"2sam", "2SA", "2 Samuel", 24, {"2sam", "2 sam", "2 sa", "2 s", "2 sm", "2sa"}, false},
      {"1kgs", "1KI", "1 Kings", 22, {"1kgs", "1 ki", "1 kgs", "1ki", "1 k"}, false},
      {"2kgs", "2KI", "2 Kings", 25, {"2kgs", "2 ki", "2 kgs", "2ki", "2 k"}, false},
      {"1chr", "1CH", "1 Chronicles", 29, {"1chr", "1 chr", "1 ch", "1 chron", "1ch"}, false},
      {"2chr", "2CH", "2 Chronicles", 36, {"2chr", "2 chr", "2 ch", "2 chron", "2ch"}, false},
      {"ezra", "EZR", "Ezra", 10, {"ezra", "ezr", "esr", "1 ezr"}, false},
      {"neh", "NEH", "Nehemiah", 13, {"neh", "ne", "2 ezr"}, false},
      {"esth", "EST", "Esther", 10, {"esth", "est", "es"}, false},
      {"job", "JOB", "Job", 42, {"job", "jb"}, false},
      {"ps", "PSA", "Psalms", 150, {"ps", "psa", "psalm"}, false},
      {"prov", "PRO", "Proverbs", 31, {"prov", "pro", "pr", "prv"}, false},
      {"eccl", "ECC", "Ecclesiastes", 12, {"eccl", "ecc", "ec"}, false},
      {"song", "SNG", "Song of Solomon", 8, {"song", "sng", "canticles", "cant", "so"}, false},
      {"isa", "ISA", "Isaiah", 66, {"isa", "is"}, false},
      {"jer", "JER", "Jeremiah", 52, {"jer", "jr"}, false},
      {"lam", "LAM", "Lamentations", 5, {"lam", "la", "lm"}, false},
      {"ezek", "EZK", "Ezekiel", 48, {"ezek", "ezk", "ez", "eze"}, false},
      {"dan", "DAN", "Daniel", 12, {"dan", "da", "dn"}, false},
      {"hos", "HOS", "Hosea", 14, {"hos", "ho"}, false},
      {"joel", "JOL", "Joel", 3, {"joel", "jol", "jl", "joe"}, false},
      {"amos", "AMO", "Amos", 9, {"amos", "amo", "am"}, false},
      {"obad", "OBA", "Obadiah", 1, {"obad", "oba", "ob", "obd"}, false},
      {"jonah", "JON", "Jonah", 4, {"jonah", "jon", "jnh"}, false},
      {"mic", "MIC", "Micah", 7, {"mic", "mi", "mch"}, false},
      {"nah", "NAM", "Nahum", 3, {"nah", "na", "nam"}, false},
      {"hab", "HAB", "Habakkuk", 3, {"hab", "ha"}, false},
      {"zeph", "ZEP", "Zephaniah", 3, {"zeph", "zep"}, false},
      {"hag", "HAG", "Haggai", 2, {"hag", "hagg"}, false},
      {"zech", "ZEC", "Zechariah", 14, {"zech", "zec", "zch"}, false},
      {"mal", "MAL", "Malachi", 4, {"mal", "ml"}, false},
      {"tob", "TOB", "Tobit", 14, {"tob", "tb", "tobit"}, true},
      {"jdt", "JDT", "Judith", 16, {"jdt", "jth", "judith"}, true},
      {"wis", "WIS", "Wisdom of Solomon", 19, {"wis", "ws", "wisdom"}, true},
      {"sir", "SIR", "Sirach", 51, {"sir", "ecclus", "sirach"}, true},
      {"bar", "BAR", "Baruch", 6, {"bar", "baruch"}, true},
      {"1macc", "1MA", "1 Maccabees", 16, {"1macc", "1 macc", "1ma", "1 mac"}, true},
      {"2macc", "2MA", "2 Maccabees", 15, {"2macc", "2 macc", "2ma", "2 mac"}, true},
      {"matt", "MAT", "Matthew", 28, {"matt", "mt", "mat"}, false},
      {"mark", "MRK", "Mark", 16, {"mark", "mk", "mr", "mrk"}, false},
      {"luke", "LUK", "Luke", 24, {"luke", "lk", "luk", "l", "lu"}, false},
      {"john", "JHN", "John", 21, {"john", "jn", "jhn", "j", "joh"}, false},
      {"acts", "ACT", "Acts", 28, {"acts", "act", "ac"}, false},
      {"rom", "ROM", "Romans", 16, {"rom", "ro", "r", "rm"}, false},
      {"1cor", "1CO", "1 Corinthians", 16, {"1cor", "1 cor", "1 co"}, false},
      {"2cor", "2CO", "2 Corinthians", 13, {"2cor", "2 cor", "2 co"}, false},
      {"gal", "GAL", "Galatians", 6, {"gal", "ga", "g"}, false},
      {"eph", "EPH", "Ephesians", 6, {"eph", "ep", "e"}, false},
      {"phil", "PHP", "Philippians", 4, {"phil", "php", "ph", "phili"}, false},
      {"col", "COL", "Colossians", 4, {"col"}, false},
      {"1thess", "1TH", "1 Thessalonians", 5, {"1thess", "1 th", "1 thess", "1 thes", "1th"}, false},
      {"2thess", "2TH", "2 Thessalonians", 3, {"2thess", "2 th", "2 thess", "2 thes", "2th"}, false},
      {"1tim", "1TI", "1 Timothy", 6, {"1tim", "1 tim", "1 ti", "1 t", "1 tm", "1ti"}, false},
      {"2tim", "2TI", "2 Timothy", 4, {"2tim", "2 tim", "2 ti", "2 t", "2 tm", "2ti"}, false},
      {"titus", "TIT", "Titus", 3, {"titus", "tit", "tt"}, false},
      {"phlm", "PHM", "Philemon", 1, {"phlm", "phm", "philem", "phile"}, false},
      {"heb", "HEB", "Hebrews", 13, {"heb", "hebr", "h", "hbr"}, false},
      {"jas", "JAS", "James", 5, {"jas", "jam", "ja"}, false},
      {"1pet", "1PE", "1 Peter", 5, {"1pet", "1 pet", "1 pt", "1 p", "1 pe", "1pe"}, false},
      {"2pet", "2PE", "2 Peter", 3, {"2pet", "2 pet", "2 pt", "2 p", "2 pe", "2pe"}, false},
      {"1john", "1JN", "1 John", 5, {"1john", "1 jn", "1 jo", "1 j", "1jo"}, false},
      {"2john", "2JN", "2 John", 1, {"2john", "2 jn", "2 jo", "2 j", "2jo"}, false},
      {"3john", "3JN", "3 John", 1, {"3john", "3 jn", "3 jo", "3 j", "3jo"}, false},
      {"jude", "JUD", "Jude", 1, {"jude", "jud", "jd"}, false},
      {"rev", "REV", "Revelation", 22, {"rev"}, false},
  };
  return kBooks;
}

// Compares the whole id, case included: "gen" finds Genesis, but "Gen" and the alias "gn" both
// give nullptr.
const BookInfo* FindBook(std::string_view id) {
  // Bound by reference so that &b is the address of the entry in the static list; a copy made by
  // the loop would be gone once the function returned.
  for (const BookInfo& b : AllBooks())
    if (b.id == id) return &b;
  return nullptr;
}

// Codes are upper case and cannot be made from the id by changing its case: Philippians is "phil"
// but "PHP", Nahum "nah" but "NAM". An id passed here, or a code passed to FindBook, finds
// nothing.
const BookInfo* FindBookByUsfm(std::string_view code) {
  for (const BookInfo& b : AllBooks())
    if (b.usfm == code) return &b;
  return nullptr;
}

}  // namespace tovanel::databuild
