#ifndef TOVANEL_VERSIFICATION_NUMBERING_H_
#define TOVANEL_VERSIFICATION_NUMBERING_H_

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tovanel {

// Every conversion between numberings goes through the KJV's.
inline constexpr std::string_view kBase = "kjv";

// A versification map (versification.json): for each verse of a
// translation whose KJV equivalent is not the verse of the same ref, the
// KJV refs it stands for, in the file's order. Two or more refs: the verse
// covers several KJV verses; none: it has no KJV equivalent.
struct VerseMap {
  std::vector<std::pair<std::string, std::vector<std::string>>> toBase;
};

// Parses versification.json; throws BibleFormatError. Refs must have the
// form book.chapter.verse, and no entry maps into another book.
VerseMap ParseVerseMap(std::string_view json);

// The numbering of a version built from its map: to and from the KJV.
// Built once per map and kept while the map lives.
class Numbering {
 public:
  explicit Numbering(const VerseMap& map);

  // The KJV refs of this translation's verse `ref`.
  std::vector<std::string> ToBase(const std::string& ref) const;
  // This translation's refs for the KJV verse `ref`: none when the map
  // moved that number elsewhere and nothing maps onto it.
  std::vector<std::string> FromBase(const std::string& ref) const;

 private:
  std::unordered_map<std::string, std::vector<std::string>> to_;
  std::unordered_map<std::string, std::vector<std::string>> from_;
};

// A reading place; no verse means the whole chapter.
struct Place {
  std::string book;
  int chapter = 1;
  std::optional<int> verse;

  bool operator==(const Place&) const = default;
};

// In the functions below a numbering is a pointer: null is the KJV's own.

// The refs in `to` of the verse `ref` in `from`: possibly none, possibly
// several, each once in order of first appearance.
std::vector<std::string> Convert(const std::string& ref, const Numbering* from, const Numbering* to);

// Where chapter `chapter` of `from` begins in `to`: the first of verses
// 1..200 with an equivalent decides; a verse 1 answers the chapter alone.
// With no equivalent at all, the chapter unchanged.
Place ConvertChapter(const std::string& book, int chapter, const Numbering* from, const Numbering* to);

// A place in `to`: its verse's first equivalent, else where its chapter
// begins.
Place ConvertPlace(const Place& place, const Numbering* from, const Numbering* to);

// What the application knows of a version's numbering: unknown (nullopt),
// the KJV's (nullptr) or a map's.
using KnownNumbering = std::optional<const Numbering*>;

// The place to open in `to` for `place` in `from`: unchanged when either
// numbering is unknown.
Place PlaceIn(const Place& place, KnownNumbering from, KnownNumbering to);

// "john.3.16" from its parts, and back (nullopt when not of that form).
std::string RefOf(std::string_view book, int chapter, int verse);
std::optional<Place> PlaceOfRef(std::string_view ref);

}  // namespace tovanel

#endif  // TOVANEL_VERSIFICATION_NUMBERING_H_
