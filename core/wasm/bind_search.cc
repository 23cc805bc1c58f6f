// Search for the page and its worker: the text helpers, the reference
// parser and the engine. Structured values cross as JSON text; the JS
// modules in frontend/src/search/ parse them.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "search/engine.h"
#include "search/reference.h"
#include "search/result_json.h"
#include "search/text.h"
#include "wasm/bytes.h"

namespace {

using emscripten::val;
using nlohmann::json;
namespace search = tovanel::search;
using tovanel::BytesOf;
using tovanel::Int32sOf;

// Being noreturn, it lets the catch branches of Guard end without a value.
[[noreturn]] void ThrowJs(const std::exception& e) { val::global("Error").new_(val(std::string(e.what()))).throw_(); }

// Runs `fn`, turning a C++ exception into a JS Error with its message.
template <typename Fn>
auto Guard(Fn&& fn) -> decltype(fn()) {
  try {
    return fn();
  } catch (const json::exception&) {
    // This branch must stay ahead of the next one: json::exception derives from std::exception,
    // which would catch it first. Parse errors and values of the wrong type both get this one
    // message instead of the library's own.
    ThrowJs(std::invalid_argument("The search data is not valid JSON."));
  } catch (const std::exception& e) {
    ThrowJs(e);
  }
}

std::string Normalize(const std::string& word) { return search::Normalize(word); }
int EditBudget(const std::string& word) { return search::EditBudget(word); }

std::string Tokenize(const std::string& text) {
  // Starts as an array so that text without tokens gives "[]"; a default json value would dump as
  // "null".
  json out = json::array();
  for (const auto& t : search::Tokenize(text)) out.push_back({{"w", t.w}, {"s", t.s}, {"e", t.e}});
  return out.dump();
}

std::string Expand(const std::string& word) { return json(search::Expand(word)).dump(); }

double Distance(const std::string& a, const std::string& b, int max) {
  const int d = search::Distance(a, b, max);
  // kFar is the search code's own marker for a distance it gave up on; the page gets Infinity
  // instead, which compares properly with any limit. That is why the return type is double.
  return d == search::kFar ? INFINITY : d;
}

// Reads the book list leniently: a missing field gets a default and the book stays in the table.
// Text that is not JSON, or an id or name that is present but not a string, throws instead.
search::BookTable TableFromJson(const std::string& books) {
  return Guard([&] {
    std::vector<search::BookInfo> infos;
    for (const json& b : json::parse(books)) {
      search::BookInfo info;
      info.id = b.value("id", "");
      info.name = b.value("name", "");
      if (b.contains("aliases") && b["aliases"].is_array()) {
        for (const json& a : b["aliases"]) {
          // Skips stray entries without dropping the book: ["Ps", 5] leaves the one alias "Ps".
          if (a.is_string()) info.aliases.push_back(a);
        }
      }
      // Missing, textual or fractional counts become 0 here rather than throwing from get.
      info.chapters = b.contains("chapters") && b["chapters"].is_number_integer() ? b["chapters"].get<int>() : 0;
      infos.push_back(std::move(info));
    }
    return search::BookTable(std::move(infos));
  });
}

// The reference parser over one book list, built once per list.
class Books {
 public:
  // The table is built in the initializer, so a list that fails to parse throws before any Books
  // object exists.
  explicit Books(const std::string& books) : table_(TableFromJson(books)) {}
  int FindBook(const std::string& text) const { return table_.FindBook(text); }
  std::string Parse(const std::string& query) const {
    return search::ReferenceJson(search::ParseReference(query, table_)).dump();
  }
  std::string Split(const std::string& query) const {
    // The reference and the text left beside it come from one split, so the page gets both from a
    // single call.
    const auto s = search::SplitReference(query, table_);
    return json{{"reference", search::ReferenceJson(s.reference)}, {"rest", s.rest}}.dump();
  }

 private:
  search::BookTable table_;
};

// A stemmer over a vocabulary (JSON list of words) seeded with (word, stem)
// pairs (JSON list of pairs).
class StemmerBox {
 public:
  StemmerBox(const std::string& vocabulary, const std::string& known) : stemmer_(Make(vocabulary, known)) {}
  std::string Stem(const std::string& word) { return stemmer_.Stem(word); }

 private:
  // Static because it runs while stemmer_ is still being initialized, and so must not touch the
  // object.
  static search::Stemmer Make(const std::string& vocabulary, const std::string& known) {
    return Guard([&] {
      std::unordered_set<std::string> words;
      // Strict, unlike the book aliases: one entry that is not a string makes get throw, and the
      // whole stemmer is refused. Repeated words collapse in the set.
      for (const json& w : json::parse(vocabulary)) words.insert(w.get<std::string>());
      search::Stemmer::Pairs pairs;
      // at() throws on a pair with fewer than two entries, where operator[] on a const value would
      // be undefined. Entries past the second are ignored.
      for (const json& p : json::parse(known)) pairs.emplace_back(p.at(0).get<std::string>(), p.at(1).get<std::string>());
      return search::Stemmer(std::move(words), pairs);
    });
  }
  search::Stemmer stemmer_;
};

// Holds one engine for the life of the JS object, so what Index and IndexNotes put in is there for
// later Search, Stats and Snapshot calls on the same object. Records go in and out as JSON text,
// while the packed books cross as typed arrays.
class EngineBox {
 public:
  // The books packed as search::BooksFromPacked reads them: `table` as
  // JSON text, `shape` an Int32Array, `text` a Uint8Array. `saved` (or
  // null) is UTF-8 JSON text as a Uint8Array.
  bool Index(const std::string& translation, const std::string& table, const val& shape, const val& text,
             const val& saved) {
    return Guard([&] {
      const auto counts = Int32sOf(shape);
      auto loaded = search::BooksFromPacked(json::parse(table), counts, BytesOf(text));
      // Null and undefined both mean there is no saved index, so the page may leave the value
      // unset. The engine's bool goes back to the page unchanged in either case.
      if (!saved.isNull() && !saved.isUndefined()) return engine_.Index(translation, std::move(loaded), BytesOf(saved));
      return engine_.Index(translation, std::move(loaded));
    });
  }
  void IndexNotes(const std::string& items) {
    Guard([&] { engine_.IndexNotes(json::parse(items)); });
  }
  val Snapshot() const {
    auto s = engine_.Snapshot();
    // An engine with no snapshot to give answers null, which the page must check for before using
    // the value.
    return s ? val(*s) : val::null();
  }
  std::string Stats() const { return engine_.Stats().dump(); }
  std::string Search(const std::string& query, const std::string& options) {
    return Guard([&] {
      // With exceptions off, bad option text yields a discarded value instead of throwing, and
      // OptionsFromJson receives that value as it is.
      const json o = json::parse(options, nullptr, false);
      return search::ResultJson(engine_.Search(query, search::OptionsFromJson(o))).dump();
    });
  }

 private:
  search::Engine engine_;
};

}  // namespace

EMSCRIPTEN_BINDINGS(tovanel_search) {
  emscripten::function("searchNormalize", &Normalize);
  emscripten::function("searchTokenize", &Tokenize);
  emscripten::function("searchExpand", &Expand);
  emscripten::function("searchDistance", &Distance);
  emscripten::function("searchEditBudget", &EditBudget);
  // Objects of these three classes live on the wasm heap, and the page releases each one with
  // delete().
  emscripten::class_<StemmerBox>("SearchStemmer")
      .constructor<const std::string&, const std::string&>()
      .function("stem", &StemmerBox::Stem);
  emscripten::class_<Books>("SearchBooks")
      .constructor<const std::string&>()
      .function("findBook", &Books::FindBook)
      .function("parseReference", &Books::Parse)
      .function("splitReference", &Books::Split);
  emscripten::class_<EngineBox>("SearchEngine")
      .constructor<>()
      .function("index", &EngineBox::Index)
      .function("indexNotes", &EngineBox::IndexNotes)
      .function("snapshot", &EngineBox::Snapshot)
      .function("stats", &EngineBox::Stats)
      .function("search", &EngineBox::Search);
}
