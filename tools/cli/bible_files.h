#ifndef TOVANEL_TOOLS_CLI_BIBLE_FILES_H_
#define TOVANEL_TOOLS_CLI_BIBLE_FILES_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "bible/book.h"
#include "bible/manifest.h"
#include "versification/numbering.h"

namespace tovanel::cli {

// Reading the built Bible data (frontend/bible/) from disk. Failures throw
// std::runtime_error with a sentence naming the file.

// The whole file.
std::string ReadFile(const std::filesystem::path& path);

// A data file's JSON text: gunzipped when `gzip`; bytes that are not gzip
// but are JSON pass as they are, as the page's loader reads them.
std::string DataText(const std::filesystem::path& path, bool gzip);

// The manifest of translation `id` in `bible`.
Manifest LoadManifest(const std::filesystem::path& bible, std::string_view id);

// A chapter or verse number as written: decimal digits only, at least 1;
// nullopt for anything else.
std::optional<int> Number(std::string_view text);

// The book named by its id, an alias or its name, in any case.
const BookEntry& FindBook(const Manifest& manifest, std::string_view name);

// The translation's numbering: its map when the manifest names one,
// nullopt when it numbers its verses as the KJV. Throws when it numbers
// them its own way and has no map.
std::optional<Numbering> LoadNumbering(const std::filesystem::path& bible, const Manifest& manifest);

// A parsed book of that translation.
Book LoadBook(const std::filesystem::path& bible, const Manifest& manifest, std::string_view bookId);

}  // namespace tovanel::cli

#endif  // TOVANEL_TOOLS_CLI_BIBLE_FILES_H_
