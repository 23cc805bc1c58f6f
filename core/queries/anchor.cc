/*
 * Turns a reader's selection into the one form in which anchors are stored: two points in order
 * inside one chapter, a translation and a shortened quote. NormaliseAnchor checks both points
 * first, then the translation, the quote and the chapter, and throws at the first failure. The
 * helpers that split a ref rely on IsVerseRef having passed, which Point makes sure of.
 */
#include "queries/anchor.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "text/utf16.h"

namespace tovanel {
namespace {

constexpr std::size_t kMaxQuote = 500;
constexpr double kMaxOffset = 100000;

bool IsDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Keeps the book with the chapter, john.1 for john.1.5, so the same chapter number in two books
// does not match.
std::string_view ChapterOf(std::string_view ref) { return ref.substr(0, ref.rfind('.')); }

long VerseOf(std::string_view ref) {
  std::string_view verse = ref.substr(ref.rfind('.') + 1);
  // Ten digits could overflow a 32-bit long and make stol throw, so longer verse numbers all
  // become the same large value.
  return verse.size() > 9 ? 999999999 : std::stol(std::string(verse));
}

// Builds a new object with just ref and offset, so other fields in the input are not stored.
Json Point(const Json& point) {
  static const char* kMessage = "An anchor starts and ends at a verse and a character in it.";
  const Json& ref = Field(point, "ref");
  const Json& offset = Field(point, "offset");
  if (!ref.is_string() || !IsVerseRef(ref.get_ref<const std::string&>()) || !offset.is_number()) {
    throw std::invalid_argument(kMessage);
  }
  double value = offset.get<double>();
  // Whole numbers from 0 to 100000 pass, both ends included. The test comes before the cast, so
  // the value fits the integer: 1.5 is refused, and 3.0 is stored as 3.
  if (value != std::floor(value) || value < 0 || value > kMaxOffset) throw std::invalid_argument(kMessage);
  Json out = Json::object();
  out["ref"] = ref;
  out["offset"] = static_cast<std::int64_t>(value);
  return out;
}

bool IsTranslationId(const Json& id) {
  if (!id.is_string()) return false;
  const std::string& s = id.get_ref<const std::string&>();
  if (s.empty() || s.size() > 16) return false;
  for (char c : s) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

}  // namespace

bool IsVerseRef(std::string_view ref) {
  std::size_t first = ref.find('.');
  if (first == std::string_view::npos) return false;
  std::size_t second = ref.find('.', first + 1);
  if (second == std::string_view::npos) return false;
  std::string_view book = ref.substr(0, first);
  if (book.empty()) return false;
  for (char c : book) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  // A further dot ends up in the verse part, where it is not a digit: john.1.2.3 leaves 2.3 and is
  // refused.
  return IsDigits(ref.substr(first + 1, second - first - 1)) && IsDigits(ref.substr(second + 1));
}

std::optional<Json> NormaliseAnchor(const Json& anchor) {
  // No anchor is a valid answer and differs from a broken one: anything but null or a discarded
  // value has to pass the checks or throw.
  if (anchor.is_null() || anchor.is_discarded()) return std::nullopt;
  Json start = Point(Field(anchor, "start"));
  Json end = Point(Field(anchor, "end"));
  const Json& translation = Field(anchor, "translation");
  if (!IsTranslationId(translation)) throw std::invalid_argument("An anchor names its translation.");
  const Json& quote = Field(anchor, "quote");
  if (!quote.is_null() && !quote.is_string()) throw std::invalid_argument("An anchor quotes text.");
  std::string text = quote.is_string() ? quote.get<std::string>() : std::string();
  const std::string& start_ref = start["ref"].get_ref<const std::string&>();
  const std::string& end_ref = end["ref"].get_ref<const std::string&>();
  if (ChapterOf(start_ref) != ChapterOf(end_ref)) throw std::invalid_argument("An anchor stays inside one chapter.");
  // Selected backwards is still selected.
  long start_verse = VerseOf(start_ref), end_verse = VerseOf(end_ref);
  // Verses are compared as numbers, since as text 10 would sort before 9. Verse 5 offset 3 to
  // verse 2 offset 7 is swapped, and within one verse so is offset 9 to 2.
  if (end_verse < start_verse ||
      (end_verse == start_verse && end["offset"].get<std::int64_t>() < start["offset"].get<std::int64_t>())) {
    std::swap(start, end);
  }
  // The limit counts UTF-16 units but the string holds UTF-8, so it is turned into a byte offset
  // before the cut.
  text.resize(Utf8OffsetOfUtf16(text, kMaxQuote));
  Json out = Json::object();
  out["translation"] = translation;
  out["start"] = std::move(start);
  out["end"] = std::move(end);
  out["quote"] = std::move(text);
  return out;
}

}  // namespace tovanel
