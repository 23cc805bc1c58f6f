/*
 * Builds the Bible data: each translation is read from its archive, converted, checked and written
 * out, then the Strong's add-on, the catalog and the translations index are made from the results.
 * The Build functions fill in the fixed details and pass the Translation through FromSword or
 * FromUsfm, which add the books; WEB, Darby and DRA also carry a verse map, which TakeCheckedRows
 * changes last. BuildAll spreads this work over threads whose shared state is one counter and
 * vectors with a slot per translation. The Strong's manifest has to wait for both the KJV and the
 * finished lexicon files.
 */
#include "databuild.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <future>
#include <set>

#include "books.h"
#include "archives.h"
#include "convert_sword.h"
#include "convert_usfm.h"
#include "gzip.h"
#include "lexicon/lexicon.h"
#include "sword.h"
#include "versification.h"

namespace tovanel::databuild {
namespace fs = std::filesystem;

namespace {

// Takes `t` with its descriptive fields set, adds the books and the skipped verses, and hands it
// back; anything the caller set before, such as a map, is already in place when CheckTranslation
// runs.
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
    // The search starts after the last slash, so a dash in a folder name is not taken for the one
    // before the book code. Without a slash, npos + 1 wraps to 0 and the whole name is searched:
    // "20-PSA.usfm" has its dash at 2 and gives "PSA".
    const std::size_t dash = name.find('-', name.rfind('/') + 1);
    const BookInfo* info = dash == std::string::npos ? nullptr : FindBookByUsfm(name.substr(dash + 1, 3));
    if (!info || info->deuterocanonical) continue;
    // The joined name puts both the archive and the member into any error message.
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

// Puts the decisions of the translation's checked table, when there is
// one, into its map; answers the verses decided.
std::set<std::string> TakeCheckedRows(const Inputs& in, Translation* t) {
  const fs::path file = in.checked / (t->id + "-to-kjv.tsv");
  const std::vector<CheckedRow> rows = ReadCheckedTable(file);
  std::set<std::string> decided;
  if (rows.empty()) return decided;
  // The map is dereferenced unchecked, so a caller must set versification_map before it calls this
  // function.
  ApplyCheckedRows(*t, rows, file.string(), &*t->versification_map);
  for (const CheckedRow& row : rows) decided.insert(row.ref);
  std::printf("%s map: %zu verses decided by %s\n", t->id.c_str(), rows.size(), file.string().c_str());
  return decided;
}

const char* kKjvLicense = "Public domain text; markup and Strong's tagging (c) CrossWire Bible Society, GPL";

// Needs the KJV with its word tags, and both lexicon files already complete on disk, since their
// sizes are measured here.
Json StrongsManifest(const fs::path& bible, const Translation& kjv) {
  // Word tags of the KJV, one file per book.
  Sizes tag_sizes;
  Json tag_books = Json::object();
  for (const Book& b : kjv.books) {
    Sizes s = WriteJson(bible / "strongs" / "tags" / "kjv" / (b.id + ".jsonz"), TagsJson(b));
    tag_books[b.id] = s.stored;
    tag_sizes += s;
  }
  // The lexicons, built beside the tags.
  Sizes all = tag_sizes;
  Json lexicon_sizes = Json::object();
  std::uint64_t lexicon_size = 0;
  for (const char* lang : {"greek", "hebrew"}) {
    fs::path file = bible / "strongs" / "lexicon" / (std::string(lang) + ".jsonz");
    const std::string bytes = ReadFile(file);
    lexicon_sizes[lang] = bytes.size();
    lexicon_size += bytes.size();
    // The lexicon is on disk only in packed form, so its raw size comes from unpacking it.
    all += Sizes{bytes.size(), Gunzip(bytes).size()};
  }

  Json m = Json::object();
  m["id"] = "strongs";
  m["type"] = "strongs";
  m["name"] = "Strong's Concordance";
  m["abbr"] = "Strong's";
  m["language"] = "en";
  m["license"] = kStrongsLicense;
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
  m["attribution"] = Json::array();
  for (std::string_view line : kStrongsAttribution) m["attribution"].push_back(line);
  WriteJson(bible / "strongs" / "addon.json", m);
  // The catalog entry is a copy made after addon.json is written, so only the entry holds the url.
  Json entry = m;
  entry["url"] = "bible/strongs/addon.json";
  return entry;
}

}  // namespace

Translation BuildKjv(const Inputs& in) {
  Translation t{.id = "kjv", .abbr = "KJV", .name = "King James Version", .version = 2, .license = kKjvLicense};
  // The tags asked for here are what StrongsManifest later writes out book by book.
  return FromSword(in.sources, "kjv/crosswire-KJV-3.1.sword.zip", {.tags = true, .book_titles = true}, std::move(t));
}

Translation BuildAsv(const Inputs& in) {
  Translation t{.id = "asv", .abbr = "ASV", .name = "American Standard Version (1901)", .version = 2};
  return FromUsfm(in.sources, "asv/ebible-eng-asv-2024-03-05.usfm.tar.xz", std::move(t));
}

Translation BuildWeb(const Inputs& in) {
  Translation t{.id = "web", .abbr = "WEB", .name = "World English Bible", .version = 3};
  t = FromUsfm(in.sources, "web/ebible-eng-web-2013-11-12.usfm.tar.xz", std::move(t));
  t.versification_map = ReadDerivedMap(in.sources / "versification/derived-web-to-kjv.tsv");
  TakeCheckedRows(in, &t);
  return t;
}

Translation BuildDarby(const Inputs& in) {
  Translation t{.id = "darby", .abbr = "DBY", .name = "Darby Translation", .version = 3};
  // The Darby numbers its verses as the KJV, leaving three out: an empty map.
  t.versification_map = EmptyMap();
  t = FromSword(in.sources, "darby/crosswire-Darby-2.0.sword.zip", {.note_stands_for_space = true}, std::move(t));
  TakeCheckedRows(in, &t);
  return t;
}

Translation BuildDra(const Inputs& in) {
  Translation t{.id = "dra", .abbr = "DRA", .name = "Douay-Rheims 1899 American Edition", .version = 2,
                .versification = "vulgate"};
  t = FromSword(in.sources, "dra/crosswire-DRC-2.0.sword.zip", {}, std::move(t));
  std::vector<MapDisagreement> disagreements;
  // The map is built from the converted books, so it has to follow FromSword; the disagreements
  // are collected now and filtered once the checked rows are known.
  t.versification_map = BuildDraMap(t, in.sources / "versification/derived-dra-to-kjv.tsv", &disagreements);
  const std::set<std::string> decided = TakeCheckedRows(in, &t);
  // Where the two sources disagree and no one has decided, libsword's
  // answer stands; those verses go to the build's output for whoever
  // checks the map next.
  std::string undecided;
  for (const MapDisagreement& d : disagreements) {
    if (decided.contains(d.ref)) continue;
    undecided += " " + d.ref + " (libsword [";
    for (const std::string& r : d.sword) undecided += " " + r;
    undecided += " ] derived [";
    for (const std::string& r : d.derived) undecided += " " + r;
    undecided += " ])";
  }
  // The number counts every disagreement, decided ones included, while the list after it names
  // only the undecided.
  std::printf("dra map: libsword and the derived table disagree on %zu verses; undecided:%s\n", disagreements.size(),
              undecided.empty() ? " none" : undecided.c_str());
  return t;
}

Translation BuildYlt(const Inputs& in) {
  Translation t{.id = "ylt", .abbr = "YLT", .name = "Young's Literal Translation", .version = 1};
  return FromSword(in.sources, "ylt/crosswire-YLT-1.1.sword.zip", {}, std::move(t));
}

void BuildAll(const Inputs& in, const fs::path& bible) {
  // The lexicons need nothing from the translations: they build on a
  // thread of their own while two workers (the machine has two cores) take
  // the translations in turn, each converting and writing its own files.
  std::future<LexiconCounts> lexicons = std::async(std::launch::async, BuildLexicons, in.sources, bible);
  using Builder = Translation (*)(const Inputs&);
  const Builder builders[] = {BuildKjv, BuildDra, BuildWeb, BuildAsv, BuildDarby, BuildYlt};
  constexpr std::size_t kCount = std::size(builders);
  std::vector<Translation> translations(kCount);
  std::vector<Json> entries(kCount);
  std::atomic<std::size_t> next{0};
  // next++ gives each index to one worker alone, and the vectors have their full size beforehand,
  // so the slots need no lock. With six builders the first two draws are 0 and 1, KJV and DRA, and
  // a worker stops when it draws 6 or more.
  auto work = [&] {
    for (std::size_t i; (i = next++) < kCount;) {
      translations[i] = builders[i](in);
      entries[i] = WriteTranslation(bible, translations[i]);
    }
  };
  std::future<void> helper = std::async(std::launch::async, work);
  // This thread is the second worker. If it throws, the helper's future still waits for its thread
  // on destruction, before the counter and vectors that thread uses are gone; helper.get() passes
  // on a fault from the other side.
  work();
  helper.get();

  Json catalog = Json::array();
  for (Json& e : entries) catalog.push_back(std::move(e));
  // The threads are done, so the slots may be reordered. Sorting by id fixes the order of the
  // index and of the printed lines; from here on a position no longer matches `builders`.
  std::sort(translations.begin(), translations.end(),
            [](const Translation& a, const Translation& b) { return a.id < b.id; });
  Json index = Json::array();
  for (const Translation& t : translations) {
    Json j = Json::object();
    j["id"] = t.id;
    j["name"] = t.name;
    j["books"] = BooksJson(t);
    index.push_back(std::move(j));
    if (t.skipped.empty()) continue;
    std::string refs;
    for (const std::string& ref : t.skipped) refs += " " + ref;
    std::printf("%s: empty source slots left out:%s\n", t.id.c_str(), refs.c_str());
  }
  // Waits for the lexicon files, which StrongsManifest reads below, and rethrows a fault from
  // their thread.
  const LexiconCounts counts = lexicons.get();
  std::printf("strongs: %d Greek and %d Hebrew lexicon entries\n", counts.greek, counts.hebrew);
  // Found by id because the sort moved it; the result is used without a check, which relies on
  // BuildKjv being among the builders.
  auto kjv = std::find_if(translations.begin(), translations.end(), [](const Translation& t) { return t.id == "kjv"; });
  catalog.push_back(StrongsManifest(bible, *kjv));
  // Sorted only now so that the add-on takes its place among the translations: "strongs" falls
  // between "kjv" and "web".
  std::sort(catalog.begin(), catalog.end(),
            [](const Json& a, const Json& b) { return a["id"].get<std::string>() < b["id"].get<std::string>(); });
  WriteJson(bible / "catalog.json", catalog);
  WriteJson(bible / "translations.json", index);
}

}  // namespace tovanel::databuild
