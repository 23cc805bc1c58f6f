// tovanel-cli map <translation> <ref> [<other translation>]
//
// Prints where a verse of one translation lands in another (the KJV unless
// named), and where each verse it lands on comes back to, so that a mapping
// can be checked both ways without the app; then the texts of every verse
// named. A ref is "book.chapter.verse" or "<book> <chapter>:<verse>", the
// book by id, alias or name.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bible/markup.h"
#include "bible_files.h"
#include "command.h"

namespace tovanel::cli {
namespace {

constexpr std::string_view kUsage = "usage: tovanel-cli map <translation> <ref> [<other translation>]\n";

// "ps.22.1" or "psalm 22:1", split into the book's name and the numbers.
struct Wanted {
  std::string_view book;
  int chapter = 0;
  int verse = 0;
};

std::optional<Wanted> ParseWanted(std::string_view text) {
  constexpr auto npos = std::string_view::npos;
  const std::size_t colon = text.rfind(':');
  std::size_t split = npos;
  std::string_view chapter, verse;
  if (colon != npos) {
    split = text.rfind(' ', colon);
    if (split != npos) chapter = text.substr(split + 1, colon - split - 1);
    verse = text.substr(colon + 1);
  } else if (const std::size_t last = text.rfind('.'); last != npos && last > 0) {
    split = text.rfind('.', last - 1);
    if (split != npos) chapter = text.substr(split + 1, last - split - 1);
    verse = text.substr(last + 1);
  }
  const std::optional<int> c = Number(chapter);
  const std::optional<int> v = Number(verse);
  if (split == npos || split == 0 || !c || !v) return std::nullopt;
  return Wanted{text.substr(0, split), *c, *v};
}

// A translation with its numbering.
struct Side {
  Manifest manifest;
  std::optional<Numbering> numbering;

  const Numbering* Map() const { return numbering ? &*numbering : nullptr; }
};

Side Open(const std::filesystem::path& bible, std::string_view id) {
  Side side{LoadManifest(bible, id), std::nullopt};
  side.numbering = LoadNumbering(bible, side.manifest);
  return side;
}

// The verse's plain text, or nullopt when the translation lacks it.
std::optional<std::string> TextOf(const std::filesystem::path& bible, const Side& side, const std::string& ref) {
  const std::optional<Place> place = PlaceOfRef(ref);
  const BookEntry* entry = place ? side.manifest.FindBook(place->book) : nullptr;
  if (!entry) return std::nullopt;
  const Book book = LoadBook(bible, side.manifest, entry->id);
  const Verse* verse = FindVerse(book, place->chapter, *place->verse);
  if (!verse) return std::nullopt;
  return PlainText(verse->html);
}

std::string List(const std::vector<std::string>& refs) {
  if (refs.empty()) return "no verse";
  std::string out;
  for (const std::string& r : refs) out += (out.empty() ? "" : ", ") + r;
  return out;
}

}  // namespace

int MapCommand(const Invocation& call) {
  if (call.args.size() != 2 && call.args.size() != 3) {
    call.err << kUsage;
    return 2;
  }
  const std::optional<Wanted> wanted = ParseWanted(call.args[1]);
  if (!wanted) {
    call.err << kUsage;
    return 2;
  }
  try {
    const Side from = Open(call.bible, call.args[0]);
    const Side to = Open(call.bible, call.args.size() == 3 ? std::string_view(call.args[2]) : kBase);
    const BookEntry& entry = FindBook(from.manifest, wanted->book);
    const std::string ref = RefOf(entry.id, wanted->chapter, wanted->verse);
    const std::optional<std::string> text = TextOf(call.bible, from, ref);
    if (!text) {
      throw std::runtime_error(entry.name + " " + std::to_string(wanted->chapter) + " has no verse " +
                               std::to_string(wanted->verse) + " in the " + from.manifest.abbr + ".");
    }
    const std::vector<std::string> there = Convert(ref, from.Map(), to.Map());
    call.out << from.manifest.abbr << " " << ref << " -> " << to.manifest.abbr << " " << List(there) << "\n";
    std::vector<std::pair<const Side*, std::string>> shown = {{&from, ref}};
    for (const std::string& r : there) {
      const std::vector<std::string> back = Convert(r, to.Map(), from.Map());
      call.out << to.manifest.abbr << " " << r << " -> " << from.manifest.abbr << " " << List(back) << "\n";
      shown.emplace_back(&to, r);
    }
    call.out << "\n";
    for (const auto& [side, r] : shown) {
      const std::optional<std::string> t = side == &from ? text : TextOf(call.bible, *side, r);
      call.out << side->manifest.abbr << " " << r << ": " << t.value_or("(not in the " + side->manifest.abbr + ")")
               << "\n";
    }
    return 0;
  } catch (const std::exception& e) {
    call.err << "tovanel-cli: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace tovanel::cli
