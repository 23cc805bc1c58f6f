/*
 * Reads a hand-made verse table into rows, refusing the whole file at the first bad line. Each row
 * is split at its first two tabs, its refs are checked by IsRef, and a set of the refs seen so far
 * catches repeats.
 */
#include "checked_table.h"

#include <set>
#include <sstream>

#include "archives.h"
#include "model.h"
#include "versification/numbering.h"

namespace tovanel::databuild {
namespace {

// Parses the ref and writes it back; only a ref that comes out unchanged is accepted. A chapter
// alone, like gen.1, fails for want of a verse.
bool IsRef(const std::string& ref) {
  const std::optional<Place> place = PlaceOfRef(ref);
  return place && place->verse && RefOf(place->book, place->chapter, *place->verse) == ref;
}

}  // namespace

std::vector<CheckedRow> ReadCheckedTable(const std::filesystem::path& tsv) {
  std::vector<CheckedRow> rows;
  if (!std::filesystem::exists(tsv)) return rows;
  std::istringstream in(ReadFile(tsv));
  std::set<std::string> seen;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    const std::string where = tsv.string() + ": line " + std::to_string(number) + ": ";
    const std::size_t tab = line.find('\t');
    // Without a first tab, npos is passed on as it is, because npos + 1 would wrap to 0 and search
    // from the start.
    const std::size_t tab2 = tab == std::string::npos ? tab : line.find('\t', tab + 1);
    if (tab2 == std::string::npos || tab2 + 1 == line.size())
      throw SourceError(where + "a row needs a verse, its KJV verses and a reason, separated by tabs");
    CheckedRow row{.ref = line.substr(0, tab), .reason = line.substr(tab2 + 1), .line = number};
    if (!IsRef(row.ref)) throw SourceError(where + "\"" + row.ref + "\" is not a verse ref like gen.1.1");
    const std::string targets = line.substr(tab + 1, tab2 - tab - 1);
    if (targets != "-") {
      std::istringstream list(targets);
      for (std::string ref; std::getline(list, ref, ',');) {
        if (!IsRef(ref)) throw SourceError(where + "\"" + ref + "\" is not a KJV verse ref like gen.1.1");
        row.kjv.push_back(ref);
      }
      // An empty middle field yields no list items, so it ends here instead of passing for "-".
      if (row.kjv.empty()) throw SourceError(where + "no KJV verses; write - for none");
    }
    if (!seen.insert(row.ref).second) throw SourceError(where + row.ref + " is decided twice");
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace tovanel::databuild
