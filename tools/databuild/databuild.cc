#include "databuild.h"

#include <cstdio>
#include <future>

#include "books.h"
#include "archives.h"
#include "convert_sword.h"
#include "convert_usfm.h"
#include "sword.h"
#include "versification.h"

namespace tovanel::databuild {
namespace fs = std::filesystem;

namespace {

Translation FromSword(const fs::path& sources, const std::string& file, const SwordOptions& options,
                      Translation t) {
  const SwordModule module = ReadSwordModule(sources / file);
  t.books = ConvertSword(module, options, file, &t.skipped);
  CheckTranslation(&t, file);
  return t;
}

// The protocanonical books of a USFM archive, one file each; front matter,
// glossary and the deuterocanonical books are left out.
Translation FromUsfm(const fs::path& sources, const std::string& file, Translation t) {
  for (const auto& [name, data] : ReadArchive(sources / file)) {
    if (!name.ends_with(".usfm")) continue;
    const std::size_t dash = name.find('-', name.rfind('/') + 1);
    const BookInfo* info = dash == std::string::npos ? nullptr : FindBookByUsfm(name.substr(dash + 1, 3));
    if (!info || info->deuterocanonical) continue;
    t.books.push_back(ConvertUsfm(data, file + ":" + name));
  }
  CheckTranslation(&t, file);
  return t;
}

Json EmptyMap() {
  Json map = Json::object();
  map["base"] = "kjv";
  map["toBase"] = Json::object();
  return map;
}

const char* kKjvLicense = "Public domain text; markup and Strong's tagging (c) CrossWire Bible Society, GPL";

Json StrongsManifest(const fs::path& bible, const Translation& kjv) {
  // Word tags of the KJV, one file per book.
  Sizes tag_sizes;
  Json tag_books = Json::object();
  for (const Book& b : kjv.books) {
    Sizes s = WriteJson(bible / "strongs" / "tags" / "kjv" / (b.id + ".jsonz"), TagsJson(b));
    tag_books[b.id] = s.stored;
    tag_sizes += s;
  }
  // The lexicons, when they have been built beside the tags.
  Sizes all = tag_sizes;
  Json lexicon_sizes = Json::object();
  std::uint64_t lexicon_size = 0;
  for (const char* lang : {"greek", "hebrew"}) {
    fs::path file = bible / "strongs" / "lexicon" / (std::string(lang) + ".jsonz");
    if (!fs::exists(file)) continue;
    std::uint64_t stored = fs::file_size(file);
    lexicon_sizes[lang] = stored;
    lexicon_size += stored;
    all += Sizes{stored, 0};
    all.raw += 0;
  }

  Json m = Json::object();
  m["id"] = "strongs";
  m["type"] = "strongs";
  m["name"] = "Strong's Concordance";
  m["abbr"] = "Strong's";
  m["language"] = "en";
  m["license"] =
      "Public domain (Strong's 1890, Abbott-Smith 1922), CC BY 4.0 (OpenScriptures Hebrew lexicon) and GPL "
      "(CrossWire's Strong's tagging of the KJV)";
  m["version"] = "2";
  m["size"] = all.stored;
  m["sizeRaw"] = all.raw;
  m["compression"] = "gzip";
  m["lexiconSize"] = lexicon_size;
  m["lexiconSizes"] = lexicon_sizes;
  m["lexicon"] = "lexicon/{lang}.jsonz";
  m["tags"] = "tags/{translation}/{book}.jsonz";
  Json kjv_entry = Json::object();
  kjv_entry["id"] = "kjv";
  kjv_entry["quality"] = "manual";
  kjv_entry["size"] = tag_sizes.stored;
  kjv_entry["sizeRaw"] = tag_sizes.raw;
  kjv_entry["books"] = tag_books;
  m["translations"] = Json::array({kjv_entry});
  m["attribution"] = Json::array({
      "Strong's Exhaustive Concordance (James Strong, 1890). Public domain.",
      "Greek definitions from A Manual Greek Lexicon of the New Testament (G. Abbott-Smith, 1922). Public domain.",
      "Hebrew lexicon and Brown-Driver-Briggs definitions from the OpenScriptures Hebrew Lexicon (Open Scriptures "
      "Hebrew Bible Project), licensed CC BY 4.0 (https://creativecommons.org/licenses/by/4.0/)",
      "Word tags from the Strong's-tagged King James Version; text public domain, tagging (c) CrossWire Bible "
      "Society, GPL.",
  });
  WriteJson(bible / "strongs" / "addon.json", m);
  Json entry = m;
  entry["url"] = "bible/strongs/addon.json";
  return entry;
}

}  // namespace

Translation BuildKjv(const fs::path& sources) {
  Translation t{.id = "kjv", .abbr = "KJV", .name = "King James Version", .version = 2, .license = kKjvLicense};
  return FromSword(sources, "kjv/crosswire-KJV-3.1.sword.zip", {.tags = true, .book_titles = true}, std::move(t));
}

Translation BuildAsv(const fs::path& sources) {
  Translation t{.id = "asv", .abbr = "ASV", .name = "American Standard Version (1901)", .version = 2};
  return FromUsfm(sources, "asv/ebible-eng-asv-2024-03-05.usfm.tar.xz", std::move(t));
}

Translation BuildWeb(const fs::path& sources) {
  Translation t{.id = "web", .abbr = "WEB", .name = "World English Bible", .version = 3};
  t = FromUsfm(sources, "web/ebible-eng-web-2013-11-12.usfm.tar.xz", std::move(t));
  t.versification_map = ReadDerivedMap(sources / "versification/derived-web-to-kjv.tsv");
  return t;
}

Translation BuildDarby(const fs::path& sources) {
  Translation t{.id = "darby", .abbr = "DBY", .name = "Darby Translation", .version = 3};
  // The Darby numbers its verses as the KJV, leaving three out: an empty map.
  t.versification_map = EmptyMap();
  return FromSword(sources, "darby/crosswire-Darby-2.0.sword.zip", {.note_stands_for_space = true}, std::move(t));
}

Translation BuildDra(const fs::path& sources) {
  Translation t{.id = "dra", .abbr = "DRA", .name = "Douay-Rheims 1899 American Edition", .version = 2,
                .versification = "vulgate"};
  t = FromSword(sources, "dra/crosswire-DRC-2.0.sword.zip", {}, std::move(t));
  std::vector<MapDisagreement> disagreements;
  t.versification_map = BuildDraMap(t, sources / "versification/derived-dra-to-kjv.tsv", &disagreements);
  for (const MapDisagreement& d : disagreements) {
    std::string line = "dra map: " + d.ref + " libsword [";
    for (const std::string& r : d.sword) line += " " + r;
    line += " ] derived [";
    for (const std::string& r : d.derived) line += " " + r;
    std::printf("%s ]\n", line.c_str());
  }
  return t;
}

Translation BuildYlt(const fs::path& sources) {
  Translation t{.id = "ylt", .abbr = "YLT", .name = "Young's Literal Translation", .version = 1};
  return FromSword(sources, "ylt/crosswire-YLT-1.1.sword.zip", {}, std::move(t));
}

void BuildAll(const fs::path& sources, const fs::path& bible) {
  // Two translations at a time: the machine has two cores.
  using Builder = Translation (*)(const fs::path&);
  const Builder builders[] = {BuildKjv, BuildAsv, BuildDarby, BuildDra, BuildWeb, BuildYlt};
  std::vector<Translation> translations;
  for (std::size_t i = 0; i < std::size(builders); i += 2) {
    std::future<Translation> second;
    if (i + 1 < std::size(builders)) second = std::async(std::launch::async, builders[i + 1], sources);
    translations.push_back(builders[i](sources));
    if (second.valid()) translations.push_back(second.get());
  }
  std::sort(translations.begin(), translations.end(),
            [](const Translation& a, const Translation& b) { return a.id < b.id; });

  Json catalog = Json::array();
  Json index = Json::array();
  const Translation* kjv = nullptr;
  for (const Translation& t : translations) {
    catalog.push_back(WriteTranslation(bible, t));
    Json j = Json::object();
    j["id"] = t.id;
    j["name"] = t.name;
    j["books"] = BooksJson(t);
    index.push_back(std::move(j));
    if (t.id == "kjv") kjv = &t;
    for (const std::string& ref : t.skipped) std::printf("%s: empty source slot %s left out\n", t.id.c_str(), ref.c_str());
  }
  if (kjv) catalog.push_back(StrongsManifest(bible, *kjv));
  std::sort(catalog.begin(), catalog.end(),
            [](const Json& a, const Json& b) { return a["id"].get<std::string>() < b["id"].get<std::string>(); });
  WriteJson(bible / "catalog.json", catalog);
  WriteJson(bible / "translations.json", index);
}

}  // namespace tovanel::databuild
