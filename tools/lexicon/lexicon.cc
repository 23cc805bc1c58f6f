#include "lexicon/lexicon.h"

#include <fstream>
#include <stdexcept>

namespace tovanel {
namespace {

SourceText ReadSource(const std::filesystem::path& sources_dir, const std::string& relative) {
  return SourceText{relative, ReadXzFile(sources_dir / relative)};
}

// Writes the lexicon's JSON text as .jsonz; keys come out sorted, so the
// bytes depend only on the entries. The file is written beside its place
// and renamed into it, so a failed write leaves the previous file whole.
void WriteJsonz(const nlohmann::json& lexicon, const std::filesystem::path& path) {
  std::string bytes = GzipMaximum(lexicon.dump());
  std::filesystem::create_directories(path.parent_path());
  std::filesystem::path partial = path;
  partial += ".partial";
  std::ofstream out(partial, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error(partial.string() + ": cannot write the file");
  std::filesystem::rename(partial, path);
}

}  // namespace

LexiconCounts BuildLexicons(const std::filesystem::path& sources_dir,
                            const std::filesystem::path& bible_dir) {
  // Sources are read one after another so a missing one is reported in a
  // fixed order, and nothing is written before both lexicons are built.
  SourceText strongs_greek = ReadSource(sources_dir, "strongs-greek/strongsgreek-1.4.xml.xz");
  SourceText abbott_smith = ReadSource(sources_dir, "abbott-smith/abbottsmithstrongs-2017-02-10.tei.xml.xz");
  SourceText strongs_hebrew = ReadSource(sources_dir, "strongs-hebrew/HebrewStrong.xml.xz");
  SourceText lexical_index = ReadSource(sources_dir, "bdb/LexicalIndex.xml.xz");
  SourceText bdb = ReadSource(sources_dir, "bdb/BrownDriverBriggs.xml.xz");
  nlohmann::json greek = BuildGreekLexicon(strongs_greek, abbott_smith);
  nlohmann::json hebrew = BuildHebrewLexicon(strongs_hebrew, lexical_index, bdb);
  std::filesystem::path dir = bible_dir / "strongs" / "lexicon";
  WriteJsonz(greek, dir / "greek.jsonz");
  WriteJsonz(hebrew, dir / "hebrew.jsonz");
  return LexiconCounts{static_cast<int>(greek.size()), static_cast<int>(hebrew.size())};
}

}  // namespace tovanel
