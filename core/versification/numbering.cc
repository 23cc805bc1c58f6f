/*
 * Turns a verse reference in one numbering into those of another by way of the KJV's.
 * ParseVerseMap checks a map's text and throws at the first fault, Numbering indexes the map in
 * both directions, and Convert feeds one numbering's ToBase into the other's FromBase.
 * ConvertPlace and ConvertChapter take only the first reference Convert gives, so the order of the
 * map's entries and targets decides the place.
 */
#include "versification/numbering.h"

#include <algorithm>
#include <charconv>

#include <nlohmann/json.hpp>

#include "bible/format_error.h"

namespace tovanel {
namespace {

// Bounds the search in ConvertChapter, as nothing here knows how many verses a chapter has.
constexpr int kMaxChapterVerses = 200;

// 0 means refused: a leading zero as in `016`, a trailing character as in `3a`, or more than four
// characters, which also keeps the value well within an int.
int ParseNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 4 || digits[0] == '0') return 0;
  int n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  return ec == std::errc() && end == digits.data() + digits.size() ? n : 0;
}

}  // namespace

std::string RefOf(std::string_view book, int chapter, int verse) {
  return std::string(book) + "." + std::to_string(chapter) + "." + std::to_string(verse);
}

std::optional<Place> PlaceOfRef(std::string_view ref) {
  const std::size_t a = ref.find('.');
  // With no first dot, npos is passed on, since `a + 1` would wrap round to 0. Further dots stay
  // in the verse part, so `john.3.16.2` is refused there.
  const std::size_t b = a == std::string_view::npos ? a : ref.find('.', a + 1);
  if (b == std::string_view::npos || a == 0) return std::nullopt;
  for (const char c : ref.substr(0, a)) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return std::nullopt;
  }
  const int chapter = ParseNumber(ref.substr(a + 1, b - a - 1));
  const int verse = ParseNumber(ref.substr(b + 1));
  if (chapter == 0 || verse == 0) return std::nullopt;
  return Place{std::string(ref.substr(0, a)), chapter, verse};
}

VerseMap ParseVerseMap(std::string_view text) {
  // The entries' order matters (it orders FromBase), so keep the file's.
  const auto doc = nlohmann::ordered_json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) throw BibleFormatError("versification map: not a JSON object");
  if (!doc.contains("base") || doc["base"] != kBase) throw BibleFormatError("versification map: base is not \"kjv\"");
  if (!doc.contains("toBase") || !doc["toBase"].is_object()) {
    throw BibleFormatError("versification map: toBase is not an object");
  }
  VerseMap map;
  for (const auto& [ref, targets] : doc["toBase"].items()) {
    const std::string where = "versification map: " + ref + ": ";
    const std::optional<Place> from = PlaceOfRef(ref);
    if (!from) throw BibleFormatError(where + "not a verse reference");
    if (!targets.is_array()) throw BibleFormatError(where + "not a list of KJV references");
    std::vector<std::string> refs;
    for (const auto& target : targets) {
      const std::optional<Place> to = target.is_string() ? PlaceOfRef(target.get<std::string>()) : std::nullopt;
      if (!to) throw BibleFormatError(where + target.dump() + " is not a verse reference");
      if (to->book != from->book) throw BibleFormatError(where + "maps into another book");
      refs.push_back(target.get<std::string>());
    }
    // An empty list is kept too: it marks a verse without a KJV equivalent, while a verse left out
    // of the map keeps its own number.
    map.toBase.emplace_back(ref, std::move(refs));
  }
  return map;
}

Numbering::Numbering(const VerseMap& map) {
  for (const auto& [ref, targets] : map.toBase) {
    to_[ref] = targets;
    for (const std::string& kjv : targets) from_[kjv].push_back(ref);
  }
}

std::vector<std::string> Numbering::ToBase(const std::string& ref) const {
  const auto it = to_.find(ref);
  return it == to_.end() ? std::vector<std::string>{ref} : it->second;
}

// With the single entry john.3.1 to john.3.2, KJV john.3.2 gives john.3.1, KJV john.3.1 gives
// nothing, and john.3.5 gives itself.
std::vector<std::string> Numbering::FromBase(const std::string& ref) const {
  if (const auto it = from_.find(ref); it != from_.end()) return it->second;
  if (to_.contains(ref)) return {};
  return {ref};
}

std::vector<std::string> Convert(const std::string& ref, const Numbering* from, const Numbering* to) {
  if (from == to) return {ref};
  std::vector<std::string> out;
  for (const std::string& kjv : from ? from->ToBase(ref) : std::vector<std::string>{ref}) {
    for (std::string& r : to ? to->FromBase(kjv) : std::vector<std::string>{kjv}) {
      // Two KJV verses may land on the same verse of `to`, which is then listed once.
      if (std::find(out.begin(), out.end(), r) == out.end()) out.push_back(std::move(r));
    }
  }
  return out;
}

Place ConvertChapter(const std::string& book, int chapter, const Numbering* from, const Numbering* to) {
  for (int verse = 1; verse <= kMaxChapterVerses; ++verse) {
    const std::vector<std::string> refs = Convert(RefOf(book, chapter, verse), from, to);
    if (refs.empty()) continue;
    std::optional<Place> place = PlaceOfRef(refs.front());
    if (!place) break;
    // If verse 1 has no equivalent and verse 2 becomes verse 1 of the other numbering, the answer
    // is still that chapter alone.
    if (place->verse == 1) place->verse.reset();
    return *place;
  }
  return Place{book, chapter, std::nullopt};
}

Place ConvertPlace(const Place& place, const Numbering* from, const Numbering* to) {
  if (place.verse) {
    const std::vector<std::string> refs = Convert(RefOf(place.book, place.chapter, *place.verse), from, to);
    if (!refs.empty()) {
      if (std::optional<Place> converted = PlaceOfRef(refs.front())) return *converted;
    }
  }
  return ConvertChapter(place.book, place.chapter, from, to);
}

Place PlaceIn(const Place& place, KnownNumbering from, KnownNumbering to) {
  // This tests the optionals, not the pointers in them: a null pointer is the KJV's numbering,
  // which is known, and goes on to be converted.
  if (!from || !to) return place;
  return ConvertPlace(place, *from, *to);
}

}  // namespace tovanel
