#ifndef TOVANEL_TOOLS_DATABUILD_OUTPUT_H_
#define TOVANEL_TOOLS_DATABUILD_OUTPUT_H_

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model.h"

namespace tovanel::databuild {

using Json = nlohmann::ordered_json;

// Bytes of the files written, stored and decompressed.
struct Sizes {
  std::uint64_t stored = 0;
  std::uint64_t raw = 0;
  Sizes& operator+=(const Sizes& o) {
    stored += o.stored;
    raw += o.raw;
    return *this;
  }
};

// The book file's JSON: id, name and the chapters' items.
Json BookJson(const Book& book, const std::string& name);

// The word-tag file's JSON: id and, per chapter, verse number -> tags.
Json TagsJson(const Book& book);

// Writes `json` compact as UTF-8, gzip-compressed when the name ends in
// ".jsonz", creating folders. Writes nothing when the file already holds
// exactly these bytes, so an unchanged build leaves times alone.
Sizes WriteJson(const std::filesystem::path& file, const Json& json);

}  // namespace tovanel::databuild

#endif  // TOVANEL_TOOLS_DATABUILD_OUTPUT_H_
