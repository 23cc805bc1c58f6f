#ifndef TOVANEL_TOOLS_LEXICON_LEXICON_H_
#define TOVANEL_TOOLS_LEXICON_LEXICON_H_

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tovanel {

// The Strong's add-on's licence line. The KJV's Strong's tagging is
// CrossWire's work under the GPL, so it is named beside the public-domain
// and CC BY parts.
inline constexpr std::string_view kStrongsLicense =
    "Public domain (Strong's 1890, Abbott-Smith 1922), CC BY 4.0 (OpenScriptures Hebrew lexicon) "
    "and GPL (CrossWire's Strong's tagging of the KJV)";

// The credit lines shown wherever a lexicon entry is shown. An entry's
// credit is the line holding the word its `src` stands for ("James Strong",
// "Abbott-Smith", "Brown-Driver-Briggs"), so each word is in one line only.
inline constexpr std::array<std::string_view, 4> kStrongsAttribution = {
    "Strong's Exhaustive Concordance (James Strong, 1890). Public domain.",
    "Greek definitions from A Manual Greek Lexicon of the New Testament (G. Abbott-Smith, 1922). "
    "Public domain.",
    "Hebrew lexicon and Brown-Driver-Briggs definitions from the OpenScriptures Hebrew Lexicon by the "
    "Open Scriptures Hebrew Bible Project, licensed CC BY 4.0 "
    "(https://creativecommons.org/licenses/by/4.0/)",
    "Word tags from CrossWire's Strong's-tagged King James Version: public domain text; markup and "
    "Strong's tagging (c) CrossWire Bible Society, GPL.",
};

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
