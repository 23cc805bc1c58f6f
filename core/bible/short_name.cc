/*
 * Builds a short book name by splitting both the id and the full name into leading digits and a
 * rest, then taking the stem from the id where the two fit and from the name where they do not.
 */
#include "bible/short_name.h"

#include <cctype>

#include "text/utf16.h"

namespace tovanel {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// The first `n` characters (code points) of UTF-8 text.
std::string_view FirstCharacters(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  while (i < text.size() && n > 0) {
    // Steps past a lead byte and then its continuation bytes (10xxxxxx), so valid UTF-8 is not cut
    // inside a character.
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    --n;
  }
  return text.substr(0, i);
}

}  // namespace

std::string ShortName(std::string_view id, std::string_view name) {
  std::size_t d = 0;
  while (d < name.size() && IsDigit(name[d])) ++d;
  const std::string_view digits = name.substr(0, d);
  std::string_view rest = name.substr(d);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);

  std::size_t k = 0;
  while (k < id.size() && IsDigit(id[k])) ++k;
  const std::string_view idDigits = id.substr(0, k);
  const std::string_view idLetters = id.substr(k);
  bool lettersOnly = !idLetters.empty();
  for (const char c : idLetters) lettersOnly = lettersOnly && IsLetter(c);

  std::string stem;
  // For "1sam" and "1 Samuel" the digits agree and s meets S, giving "1 Sam"; "2sam" falls through
  // to "1 Samu".
  if (lettersOnly && idDigits == digits && !rest.empty() && Lower(idLetters.front()) == Lower(rest.front())) {
    stem = std::string(idLetters);
  } else {
    stem = std::string(FirstCharacters(rest, 4));
  }
  if (!stem.empty()) stem[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(stem[0])));
  std::string result = digits.empty() ? stem : std::string(digits) + " " + stem;
  // Equal lengths keep the name. A name of digits alone, "12", would only gain a space here, so it
  // stays "12".
  return Utf16Length(result) < Utf16Length(name) ? result : std::string(name);
}

}  // namespace tovanel
