#ifndef TOVANEL_TOOLS_DATABUILD_CHECKED_TABLE_H_
#define TOVANEL_TOOLS_DATABUILD_CHECKED_TABLE_H_

#include <filesystem>
#include <string>
#include <vector>

namespace tovanel::databuild {

// One decision of a checked versification table: a verse of a translation,
// the KJV verses it stands for, and why. Someone decided it by reading both
// texts, so it wins over every derived source.
//
// File format (tools/databuild/checked/<translation>-to-kjv.tsv), UTF-8, one
// row a line, '#' starting a comment line:
//   <ref> TAB <KJV refs, comma-separated, or "-" for none> TAB <reason>
// Refs are "book.chapter.verse" in lower case. Invariants (checked on
// reading): every row has a reason; no verse is decided twice.
struct CheckedRow {
  std::string ref;
  std::vector<std::string> kjv;  // empty: the verse has no KJV equivalent
  std::string reason;
  int line = 0;  // where the row stands in its file
};

// The rows of `tsv`, in file order; none when the file does not exist.
// Throws SourceError naming the file and line of a malformed row.
std::vector<CheckedRow> ReadCheckedTable(const std::filesystem::path& tsv);

}  // namespace tovanel::databuild

#endif  // TOVANEL_TOOLS_DATABUILD_CHECKED_TABLE_H_
