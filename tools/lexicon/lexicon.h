#ifndef TOVANEL_TOOLS_LEXICON_LEXICON_H_
#define TOVANEL_TOOLS_LEXICON_LEXICON_H_

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tovanel {

// How many entries each Strong's lexicon received.
struct LexiconCounts {
  int greek = 0;
  int hebrew = 0;
};

// Builds the two Strong's lexicons of the Strong's add-on from the raw
// sources under `sources_dir` (strongs-greek/, abbott-smith/,
// strongs-hebrew/, bdb/) and writes bible_dir/strongs/lexicon/greek.jsonz
// and hebrew.jsonz. The output bytes depend only on the sources. Throws
// std::runtime_error naming the file and line when a source cannot be read
// or breaks one of the invariants the conversion relies on.
LexiconCounts BuildLexicons(const std::filesystem::path& sources_dir,
                            const std::filesystem::path& bible_dir);

// One source document held in memory, with the name errors report.
struct SourceText {
  std::string name;
  std::string text;
};

// The Greek lexicon (code -> entry) from Strong's Greek dictionary XML and
// the Strong's-keyed Abbott-Smith TEI.
nlohmann::json BuildGreekLexicon(const SourceText& strongs,
                                 const SourceText& abbott_smith);

// The Hebrew lexicon (code -> entry) from the OpenScriptures Strong's
// Hebrew XML, its LexicalIndex and Brown-Driver-Briggs.
nlohmann::json BuildHebrewLexicon(const SourceText& strongs,
                                  const SourceText& lexical_index,
                                  const SourceText& bdb);

// The text as one gzip member at the maximum level, with no file name and
// a zero time stamp, so equal text always gives equal bytes.
std::string GzipMaximum(std::string_view text);

// The decompressed contents of an .xz file.
std::string ReadXzFile(const std::filesystem::path& path);

}  // namespace tovanel

#endif  // TOVANEL_TOOLS_LEXICON_LEXICON_H_
