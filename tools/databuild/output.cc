#include "output.h"

#include <fstream>
#include <stdexcept>

#include "archives.h"
#include "gzip.h"

namespace tovanel::databuild {
namespace fs = std::filesystem;

Json BookJson(const Book& book, const std::string& name) {
  Json chapters = Json::array();
  for (const Chapter& chapter : book.chapters) {
    Json items = Json::array();
    for (const Item& item : chapter) {
      Json j = Json::object();
      switch (item.kind) {
        case Item::Kind::kVerse:
          j["v"] = item.verse.number;
          j["html"] = item.verse.html;
          if (item.verse.paragraph) j["p"] = true;
          if (!item.verse.footnotes.empty()) j["fn"] = item.verse.footnotes;
          break;
        case Item::Kind::kHeading: j["h"] = item.text; break;
        case Item::Kind::kBookTitle:
          j["h"] = item.text;
          j["book"] = true;
          break;
        case Item::Kind::kDescriptiveTitle:
          j["h"] = item.text;
          j["d"] = true;
          break;
        case Item::Kind::kColophon: j["c"] = item.text; break;
      }
      items.push_back(std::move(j));
    }
    chapters.push_back(std::move(items));
  }
  Json j = Json::object();
  j["id"] = book.id;
  j["name"] = name;
  j["chapters"] = std::move(chapters);
  return j;
}

Json TagsJson(const Book& book) {
  Json chapters = Json::array();
  for (const Chapter& chapter : book.chapters) {
    Json verses = Json::object();
    for (const Item& item : chapter) {
      if (item.kind != Item::Kind::kVerse || item.verse.tags.empty()) continue;
      Json tags = Json::array();
      for (const Tag& t : item.verse.tags) tags.push_back(Json::array({t.start, t.end, t.code}));
      verses[std::to_string(item.verse.number)] = std::move(tags);
    }
    chapters.push_back(std::move(verses));
  }
  Json j = Json::object();
  j["id"] = book.id;
  j["chapters"] = std::move(chapters);
  return j;
}

Sizes WriteJson(const fs::path& file, const Json& json) {
  std::string text = json.dump();
  std::string bytes = file.extension() == ".jsonz" ? Gzip(text) : text;
  std::error_code ec;
  if (!fs::exists(file, ec) || fs::file_size(file, ec) != bytes.size() || ReadFile(file) != bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error(file.string() + ": cannot write");
  }
  return {bytes.size(), text.size()};
}

}  // namespace tovanel::databuild
