/*
 * Finds, reads and parses the files of a translation. LoadManifest comes first, because its result
 * tells LoadNumbering and LoadBook which files to open and whether books are compressed. The
 * parsers see only text, so each loader catches their BibleFormatError and throws it again with
 * the path in front.
 */
#include "bible_files.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "bible/format_error.h"
#include "gzip.h"

namespace tovanel::cli {

std::string ReadFile(const std::filesystem::path& path) {
  // Binary mode keeps compressed bytes intact on platforms that translate line ends.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot read " + path.string() + ".");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string DataText(const std::filesystem::path& path, bool gzip) {
  std::string bytes = ReadFile(path);
  if (!gzip) return bytes;
  try {
    return databuild::Gunzip(bytes);
  } catch (const std::runtime_error&) {
    return bytes;  // not gzip: JSON parsing says whether they are readable
  }
}

Manifest LoadManifest(const std::filesystem::path& bible, std::string_view id) {
  const std::filesystem::path path = bible / id / "addon.json";
  // Tested first so that an unknown id gets its own sentence instead of ReadFile's "Cannot read".
  if (!std::filesystem::exists(path)) {
    throw std::runtime_error("No translation " + std::string(id) + " in " + bible.string() + ".");
  }
  try {
    return ParseManifest(ReadFile(path));
  } catch (const BibleFormatError& e) {
    throw std::runtime_error(path.string() + ": " + e.what());
  }
}

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  // tolower is undefined for negative values, which a plain char can hold, hence the cast.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::optional<int> Number(std::string_view text) {
  int n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The `end` test refuses "12a", and n < 1 refuses "0" and "-3", which from_chars accepts.
  if (ec != std::errc() || end != text.data() + text.size() || n < 1) return std::nullopt;
  return n;
}

// The answer refers into `manifest`, which must outlive it. Ids and aliases are compared as
// stored, so they match only if they are in lower case.
const BookEntry& FindBook(const Manifest& manifest, std::string_view name) {
  const std::string wanted = Lower(name);
  for (const BookEntry& b : manifest.books) {
    if (b.id == wanted || Lower(b.name) == wanted) return b;
    for (const std::string& alias : b.aliases) {
      if (alias == wanted) return b;
    }
  }
  throw std::runtime_error(manifest.abbr + " has no book " + std::string(name) + ".");
}

std::optional<Numbering> LoadNumbering(const std::filesystem::path& bible, const Manifest& manifest) {
  // A named map is loaded whatever `versification` says; that field matters only when there is no
  // map.
  if (manifest.versificationMap.empty()) {
    if (manifest.versification == "standard") return std::nullopt;
    throw std::runtime_error("The " + manifest.abbr + " numbers its verses its own way and has no map.");
  }
  const std::filesystem::path path = bible / manifest.id / manifest.versificationMap;
  try {
    return Numbering(ParseVerseMap(ReadFile(path)));
  } catch (const BibleFormatError& e) {
    throw std::runtime_error(path.string() + ": " + e.what());
  }
}

Book LoadBook(const std::filesystem::path& bible, const Manifest& manifest, std::string_view bookId) {
  const std::filesystem::path path = bible / manifest.id / manifest.BookFile(bookId);
  try {
    // A file that cannot be opened throws from ReadFile with its path already in the message, so
    // that error passes through unchanged.
    return ParseBook(DataText(path, manifest.Gzip()));
  } catch (const BibleFormatError& e) {
    throw std::runtime_error(path.string() + ": " + e.what());
  }
}

}  // namespace tovanel::cli
