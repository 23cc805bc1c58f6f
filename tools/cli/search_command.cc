// tovanel-cli search [--translation ID] [--sort relevance|canonical]
//                    [--limit N] [--offset N] QUERY...
//
// Searches the built data of a translation and prints the Search result as
// JSON. The index is built once and kept gzipped in the user's cache folder
// per translation version; a kept index that no longer fits is rebuilt.
#include <zlib.h>

#include <charconv>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bible_files.h"
#include "command.h"
#include "search/engine.h"
#include "search/result_json.h"

namespace tovanel::cli {
namespace {

constexpr std::string_view kUsage =
    "usage: tovanel-cli search [--translation ID] [--sort relevance|canonical] [--limit N] [--offset N] QUERY\n";

std::optional<int> Count(std::string_view text) {
  int n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n < 0) return std::nullopt;
  return n;
}

// Where the saved index of one translation version is kept: under
// $XDG_CACHE_HOME (or ~/.cache), named after the version store.
std::optional<std::filesystem::path> SavedPath(const Manifest& manifest) {
  std::filesystem::path base;
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache) {
    base = cache;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".cache";
  } else {
    return std::nullopt;
  }
  return base / "tovanel" / ("bible-" + manifest.id + "@" + manifest.version) / "search-index.jsonz";
}

std::optional<std::string> ReadSaved(const std::filesystem::path& path) {
  try {
    if (!std::filesystem::exists(path)) return std::nullopt;
    return DataText(path, true);
  } catch (const std::exception&) {
    return std::nullopt;  // a damaged file only costs a build
  }
}

// Best effort: a cache that cannot be written is not an error.
void WriteSaved(const std::filesystem::path& path, const std::string& text) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  const std::filesystem::path partial = path.string() + ".partial";
  gzFile f = gzopen(partial.c_str(), "wb9");
  if (!f) return;
  const bool ok = gzwrite(f, text.data(), static_cast<unsigned>(text.size())) == static_cast<int>(text.size());
  if (gzclose(f) == Z_OK && ok) {
    std::filesystem::rename(partial, path, ec);
  } else {
    std::filesystem::remove(partial, ec);
  }
}

}  // namespace

int SearchCommand(const Invocation& call) {
  std::string translation = "kjv";
  search::SearchOptions options;
  std::string query;
  bool have_query = false;
  const auto& args = call.args;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool valued = arg == "--translation" || arg == "--sort" || arg == "--limit" || arg == "--offset";
    if (valued) {
      if (i + 1 == args.size()) {
        call.err << kUsage;
        return 2;
      }
      const std::string& value = args[++i];
      if (arg == "--translation") {
        translation = value;
      } else if (arg == "--sort") {
        if (value != "relevance" && value != "canonical") {
          call.err << kUsage;
          return 2;
        }
        options.relevance = value == "relevance";
      } else {
        const auto n = Count(value);
        if (!n) {
          call.err << kUsage;
          return 2;
        }
        (arg == "--limit" ? options.limit : options.offset) = *n;
      }
    } else {
      if (have_query) query += ' ';
      query += arg;
      have_query = true;
    }
  }
  if (!have_query) {
    call.err << kUsage;
    return 2;
  }
  try {
    const Manifest manifest = LoadManifest(call.bible, translation);
    std::vector<search::LoadedBook> books;
    for (const BookEntry& entry : manifest.books) {
      books.push_back(search::LoadedFromBook(entry, LoadBook(call.bible, manifest, entry.id)));
    }
    search::Engine engine;
    const auto path = SavedPath(manifest);
    const auto saved = path ? ReadSaved(*path) : std::nullopt;
    const bool used = saved ? engine.Index(manifest.id, std::move(books), *saved)
                            : engine.Index(manifest.id, std::move(books));
    if (!used && path) WriteSaved(*path, *engine.Snapshot());
    call.out << search::ResultJson(engine.Search(query, options)).dump() << "\n";
    return 0;
  } catch (const std::exception& e) {
    call.err << "tovanel-cli: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace tovanel::cli
