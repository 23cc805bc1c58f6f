#include "versification.h"

#include <versekey.h>
#include <versificationmgr.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "archives.h"
#include "books.h"
#include "versification/numbering.h"

namespace tovanel::databuild {
namespace {

struct Row {
  std::vector<std::string> kjv;  // empty: no KJV verse
  bool psalm_title = false;      // mapped to verse 0
};

std::map<std::string, Row> ReadTable(const std::filesystem::path& tsv) {
  std::map<std::string, Row> rows;
  std::istringstream in(ReadFile(tsv));
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::size_t tab = line.find('\t');
    if (tab == std::string::npos)
      throw SourceError(tsv.string() + ": line " + std::to_string(number) + ": no tab");
    std::size_t tab2 = line.find('\t', tab + 1);
    std::string from = RefFromOsis(line.substr(0, tab));
    std::string to = line.substr(tab + 1, tab2 == std::string::npos ? std::string::npos : tab2 - tab - 1);
    Row row;
    // A psalm title is unnumbered in the KJV ("Ps.3.0"); a title of two
    // Vulgate verses has its first verse mapped to nothing at all.
    if (to.ends_with(".0") || (from.starts_with("ps.") && to.empty())) row.psalm_title = true;
    else if (!to.empty()) row.kjv.push_back(RefFromOsis(to));
    if (!rows.emplace(from, row).second)
      throw SourceError(tsv.string() + ": line " + std::to_string(number) + ": " + from + " is mapped twice");
  }
  return rows;
}

Json MapJson(const std::map<std::string, std::vector<std::string>>& entries,
             const std::vector<std::string>& order) {
  Json to_base = Json::object();
  for (const std::string& ref : order) {
    auto it = entries.find(ref);
    if (it != entries.end()) to_base[ref] = it->second;
  }
  Json map = Json::object();
  map["base"] = "kjv";
  map["toBase"] = std::move(to_base);
  return map;
}

// libsword's KJV verses for a Vulgate verse; empty when it fails or lands
// in another book.
std::vector<std::string> SwordTargets(const std::string& book, int chapter, int verse) {
  sword::VerseKey vul;
  vul.setVersificationSystem("Vulg");
  vul.setAutoNormalize(false);
  vul.setText((book + " " + std::to_string(chapter) + ":" + std::to_string(verse)).c_str());
  sword::VerseKey kjv;
  kjv.setVersificationSystem("KJV");
  kjv.positionFrom(vul);
  if (kjv.popError()) return {};
  std::vector<std::string> out;
  sword::VerseKey k(kjv.isBoundSet() ? kjv.getLowerBound() : kjv);
  sword::VerseKey upper(kjv.isBoundSet() ? kjv.getUpperBound() : kjv);
  // A range that starts at a chapter's heading (verse 0) starts at its
  // first verse: the KJV numbers no heading.
  if (k.getVerse() == 0) k.setVerse(1);
  k.setIntros(false);
  k.clearBounds();
  while (true) {
    std::string ref = RefFromOsis(k.getOSISRef());
    if (!ref.starts_with(book + ".")) return {};
    out.push_back(ref);
    if (k.compare(upper) >= 0) break;
    k.increment();
    if (k.popError()) break;
  }
  return out;
}

// Whether the KJV numbers this verse, by libsword's KJV versification (the
// scheme of the KJV module the build reads).
bool KjvHasVerse(const std::string& ref) {
  const std::optional<Place> place = PlaceOfRef(ref);
  const sword::VersificationMgr::System* kjv =
      sword::VersificationMgr::getSystemVersificationMgr()->getVersificationSystem("KJV");
  for (int i = 0; place && i < kjv->getBookCount(); ++i) {
    const sword::VersificationMgr::Book* book = kjv->getBook(i);
    if (RefFromOsis(book->getOSISName()) != place->book) continue;
    return place->chapter <= book->getChapterMax() && *place->verse <= book->getVerseMax(place->chapter);
  }
  return false;
}

}  // namespace

std::string RefFromOsis(std::string_view osis) {
  std::string ref(osis);
  std::size_t dot = ref.find('.');
  std::transform(ref.begin(), ref.begin() + (dot == std::string::npos ? ref.size() : dot), ref.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return ref;
}

Json ReadDerivedMap(const std::filesystem::path& tsv) {
  std::map<std::string, std::vector<std::string>> entries;
  std::vector<std::string> order;
  for (const auto& [ref, row] : ReadTable(tsv)) {
    if (row.kjv.size() == 1 && row.kjv[0] == ref) continue;
    entries[ref] = row.kjv;
    order.push_back(ref);
  }
  return MapJson(entries, order);
}

void ApplyCheckedRows(const Translation& t, const std::vector<CheckedRow>& rows, const std::string& file,
                      Json* map) {
  std::vector<std::string> verses;  // every verse of the translation, in reading order
  for (const Book& book : t.books)
    for (std::size_t c = 0; c < book.chapters.size(); ++c)
      for (const Item& item : book.chapters[c])
        if (item.kind == Item::Kind::kVerse)
          verses.push_back(book.id + "." + std::to_string(c + 1) + "." + std::to_string(item.verse.number));
  const std::set<std::string> known(verses.begin(), verses.end());

  std::map<std::string, std::vector<std::string>> entries;
  for (const auto& [ref, targets] : (*map)["toBase"].items()) entries[ref] = targets.get<std::vector<std::string>>();
  for (const CheckedRow& row : rows) {
    const std::string where = file + ": line " + std::to_string(row.line) + ": ";
    if (!known.contains(row.ref)) throw SourceError(where + "the " + t.abbr + " has no verse " + row.ref);
    for (const std::string& kjv : row.kjv) {
      if (!KjvHasVerse(kjv)) throw SourceError(where + "the KJV has no verse " + kjv);
      if (PlaceOfRef(kjv)->book != PlaceOfRef(row.ref)->book)
        throw SourceError(where + row.ref + " maps into another book");
    }
    if (row.kjv == std::vector<std::string>{row.ref}) entries.erase(row.ref);
    else entries[row.ref] = row.kjv;
  }
  *map = MapJson(entries, verses);
}

Json BuildDraMap(const Translation& dra, const std::filesystem::path& tsv,
                 std::vector<MapDisagreement>* disagreements) {
  const std::map<std::string, Row> table = ReadTable(tsv);
  std::map<std::string, std::vector<std::string>> entries;
  std::vector<std::string> order;
  for (const Book& book : dra.books) {
    for (std::size_t c = 0; c < book.chapters.size(); ++c) {
      const int chapter = static_cast<int>(c) + 1;
      // The books the KJV lacks have no KJV verses to map to; a reader
      // knows that from the KJV's book list, so they stay out of the map.
      if (FindBook(book.id)->deuterocanonical) break;
      for (const Item& item : book.chapters[c]) {
        if (item.kind != Item::Kind::kVerse) continue;
        const int verse = item.verse.number;
        const std::string ref = book.id + "." + std::to_string(chapter) + "." + std::to_string(verse);
        auto row = table.find(ref);
        if (row == table.end()) throw SourceError(tsv.string() + ": no row for " + ref);
        const std::vector<std::string>& derived = row->second.kjv;
        // Where the Vulgate scheme and the KJV part ways beyond verse
        // division, the derived table knows and libsword does not: psalm
        // titles (libsword maps them to verse 1) and the Greek additions to
        // Esther (libsword: onto Esther 10:3) and Daniel (out of range).
        const bool derived_rules =
            row->second.psalm_title ||
            (book.id == "esth" && (chapter > 10 || (chapter == 10 && verse >= 4))) ||
            (book.id == "dan" && ((chapter == 3 && verse >= 24 && verse <= 90) || chapter >= 13));
        std::vector<std::string> targets = derived;
        if (!derived_rules) {
          std::vector<std::string> sword = SwordTargets(book.id, chapter, verse);
          if (sword != derived) disagreements->push_back({ref, sword, derived});
          if (!sword.empty()) targets = sword;
        }
        if (targets.size() == 1 && targets[0] == ref) continue;
        entries[ref] = targets;
        order.push_back(ref);
      }
    }
  }
  return MapJson(entries, order);
}

}  // namespace tovanel::databuild
