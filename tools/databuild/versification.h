#ifndef TOVANEL_TOOLS_DATABUILD_VERSIFICATION_H_
#define TOVANEL_TOOLS_DATABUILD_VERSIFICATION_H_

#include <filesystem>
#include <string>
#include <vector>

#include "checked_table.h"
#include "output.h"
#include "translation.h"

namespace tovanel::databuild {

// A verse ref of the data files from an OSIS one: "Rom.14.24" -> "rom.14.24".
std::string RefFromOsis(std::string_view osis);

// A map {"base": "kjv", "toBase": {...}} from a derived table: tab-separated
// rows "<ref>\t<KJV ref or empty>\t<note>", '#' starting a comment. A KJV
// ref with verse 0 (a psalm title, unnumbered in the KJV) or an empty one
// means no KJV verse. Rows mapping a verse to its own ref are left out.
Json ReadDerivedMap(const std::filesystem::path& tsv);

// Where libsword's Vulgate-to-KJV mapping and the derived table disagree.
struct MapDisagreement {
  std::string ref;
  std::vector<std::string> sword;    // libsword's KJV refs (empty: none or out of range)
  std::vector<std::string> derived;  // the derived table's
};

// The DRA's map: libsword's mapping where it lands in the verse's own book,
// the derived table for psalm titles, the Greek additions to Esther
// (10:4-16:24) and Daniel (3:24-90, chapters 13-14), and wherever libsword
// lands outside the book. Only verses the DRA has are mapped; the books
// the KJV lacks are left out.
Json BuildDraMap(const Translation& dra, const std::filesystem::path& tsv,
                 std::vector<MapDisagreement>* disagreements);

// Puts the decided rows into `map`, where they win over what the sources
// said; the map stays in the translation's reading order. Throws
// SourceError naming `file` and the row's line when a row names a verse the
// translation does not have, a verse the KJV does not number, or a verse
// of another book.
void ApplyCheckedRows(const Translation& t, const std::vector<CheckedRow>& rows, const std::string& file,
                      Json* map);

}  // namespace tovanel::databuild

#endif  // TOVANEL_TOOLS_DATABUILD_VERSIFICATION_H_
