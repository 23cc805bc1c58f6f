// tovanel-cli read <translation> <book> <chapter>[:<verse>] [--json]
//
// Prints a chapter as lines: headings and colophons as they are, each verse
// as "<number> <plain text>"; or one verse's plain text alone. With --json,
// the parsed items (a verse also carries its plain text as "text").
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bible/markup.h"
#include "bible_files.h"
#include "command.h"

namespace tovanel::cli {
namespace {

constexpr std::string_view kUsage = "usage: tovanel-cli read <translation> <book> <chapter>[:<verse>] [--json]\n";

// The ordered JSON type keeps keys in the order they are set, so a verse prints as v, html, text,
// p, fn. The optional keys are set only when they apply: a verse that opens no paragraph has no
// "p" at all, rather than a false one.
nlohmann::ordered_json ItemJson(const Item& item) {
  nlohmann::ordered_json out;
  if (const Verse* v = std::get_if<Verse>(&item)) {
    out["v"] = v->number;
    out["html"] = v->html;
    out["text"] = PlainText(v->html);
    if (v->paragraph) out["p"] = true;
    if (!v->footnotes.empty()) out["fn"] = v->footnotes;
  } else if (const Heading* h = std::get_if<Heading>(&item)) {
    out["h"] = h->text;
    if (h->kind == Heading::Kind::kBookTitle) out["book"] = true;
    if (h->kind == Heading::Kind::kDescriptive) out["d"] = true;
  } else {
    // Neither a Verse nor a Heading matched, so the item is taken as a Colophon; std::get throws
    // if it holds anything else.
    out["c"] = std::get<Colophon>(item).text;
  }
  return out;
}

std::string ItemLine(const Item& item) {
  if (const Verse* v = std::get_if<Verse>(&item)) return std::to_string(v->number) + " " + PlainText(v->html);
  if (const Heading* h = std::get_if<Heading>(&item)) return h->text;
  return std::get<Colophon>(item).text;
}

}  // namespace

int ReadCommand(const Invocation& call) {
  bool json = false;
  // These are views into the strings of call.args, not copies, so those strings must outlive them.
  std::vector<std::string_view> words;
  for (const std::string& arg : call.args) {
    // The flag may stand anywhere among the arguments. Any other option counts as a word and so
    // normally ends in the usage message.
    if (arg == "--json") {
      json = true;
    } else {
      words.push_back(arg);
    }
  }
  if (words.size() != 3) {
    call.err << kUsage;
    return 2;
  }
  const std::string_view place = words[2];
  const std::size_t colon = place.find(':');
  // Without a colon find gives npos, and substr(0, npos) is the whole word: "3" asks for chapter
  // 3, while "3:16" splits into 3 and 16.
  const std::optional<int> chapter = Number(place.substr(0, colon));
  const std::optional<int> verse = colon == std::string_view::npos ? std::nullopt : Number(place.substr(colon + 1));
  // A colon promises a verse, so an unreadable one is a usage error and doesn't fall back to the
  // whole chapter.
  if (!chapter || (colon != std::string_view::npos && !verse)) {
    call.err << kUsage;
    return 2;
  }
  try {
    const Manifest manifest = LoadManifest(call.bible, words[0]);
    const BookEntry& entry = FindBook(manifest, words[1]);
    // Checked against the manifest first, so a chapter past the end is reported without loading
    // the book.
    if (*chapter > entry.chapters) {
      throw std::runtime_error(entry.name + " has " + std::to_string(entry.chapters) +
                               (entry.chapters == 1 ? " chapter" : " chapters") + " in the " + manifest.abbr + ".");
    }
    const Book book = LoadBook(call.bible, manifest, entry.id);
    // The manifest's count and the book file can disagree; this keeps the index below within the
    // vector. Chapter 3 is chapters[2].
    if (static_cast<std::size_t>(*chapter) > book.chapters.size()) {
      throw std::runtime_error(entry.name + " " + std::to_string(*chapter) + " is missing from its book file.");
    }
    const std::vector<Item>& items = book.chapters[*chapter - 1];
    // Here 0 stands for no verse asked, which leads on to printing the whole chapter.
    if (const int number = verse.value_or(0)) {
      const Verse* found = FindVerse(book, *chapter, number);
      if (!found) {
        throw std::runtime_error(entry.name + " " + std::to_string(*chapter) + " has no verse " +
                                 std::to_string(number) + " in the " + manifest.abbr + ".");
      }
      call.out << (json ? ItemJson(*found).dump(2) : PlainText(found->html)) << "\n";
      return 0;
    }
    if (json) {
      nlohmann::ordered_json out = nlohmann::ordered_json::array();
      for (const Item& item : items) out.push_back(ItemJson(item));
      call.out << out.dump(2) << "\n";
    } else {
      for (const Item& item : items) call.out << ItemLine(item) << "\n";
    }
    return 0;
  } catch (const std::exception& e) {
    // Failures of the data or the lookup return 1, while wrong usage above returns 2.
    call.err << "tovanel-cli: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace tovanel::cli
