/*
 * Parses semantic versions strictly and ranks them. ParseVersion cuts the text from its end, first
 * the build metadata, then the pre-release, then the three numbers, and its helpers throw with the
 * name of the part that is wrong. ComparePrecedence relies on that strictness: a Version filled in
 * by hand must also keep leading zeros out of its numeric pre-release identifiers.
 */
#include "updater/version.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace tovanel::shell {
namespace {

bool IsDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsIdentifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Digits are checked first, so signs and spaces are refused and from_chars can fail only on
// overflow, above 18446744073709551615.
std::uint64_t Number(std::string_view s, std::string_view what) {
  if (!IsDigits(s)) throw std::invalid_argument(std::string(what) + " is not a number");
  if (s.size() > 1 && s[0] == '0') throw std::invalid_argument(std::string(what) + " has a leading zero");
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size()) {
    throw std::invalid_argument(std::string(what) + " is too large");
  }
  return value;
}

std::vector<std::string> Identifiers(std::string_view s, std::string_view what, bool numbers_strict) {
  std::vector<std::string> out;
  while (true) {
    const size_t dot = s.find('.');
    // Without a dot, `dot` is npos and the part is all that remains. A trailing or doubled dot
    // leaves an empty part, which is refused.
    const std::string_view part = s.substr(0, dot);
    if (!IsIdentifier(part)) throw std::invalid_argument(std::string(what) + " has an empty or invalid identifier");
    if (numbers_strict && IsDigits(part) && part.size() > 1 && part[0] == '0') {
      throw std::invalid_argument(std::string(what) + " has a number with a leading zero");
    }
    out.emplace_back(part);
    if (dot == std::string_view::npos) return out;
    s.remove_prefix(dot + 1);
  }
}

// Comparing instead of subtracting keeps unsigned values from wrapping around.
int Sign(auto a, auto b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Numeric identifiers compare by value and rank below alphanumeric ones;
// alphanumeric ones compare by bytes.
int CompareIdentifier(std::string_view a, std::string_view b) {
  const bool an = IsDigits(a);
  const bool bn = IsDigits(b);
  if (an && bn) {
    // No leading zeros, so the longer number is the larger.
    if (a.size() != b.size()) return Sign(a.size(), b.size());
    // At equal length, byte order is numeric order: "11" ranks below "12", while "2" against "11"
    // was settled by length.
    return Sign(a.compare(b), 0);
  }
  if (an != bn) return an ? -1 : 1;
  return Sign(a.compare(b), 0);
}

}  // namespace

Version ParseVersion(std::string_view text) {
  Version v;
  std::string_view rest = text;
  // The plus is cut off first because build metadata may contain hyphens: "1.0.0+a-b" has no
  // pre-release.
  const size_t plus = rest.find('+');
  if (plus != std::string_view::npos) {
    v.build = Identifiers(rest.substr(plus + 1), "the build metadata", false);
    rest = rest.substr(0, plus);
  }
  const size_t dash = rest.find('-');
  if (dash != std::string_view::npos) {
    v.prerelease = Identifiers(rest.substr(dash + 1), "the pre-release", true);
    rest = rest.substr(0, dash);
  }
  const size_t first = rest.find('.');
  // If there is no first dot, npos is kept, since npos + 1 would wrap to 0 and search from the
  // start.
  const size_t second = first == std::string_view::npos ? first : rest.find('.', first + 1);
  if (second == std::string_view::npos || rest.find('.', second + 1) != std::string_view::npos) {
    throw std::invalid_argument("a version has three numbers MAJOR.MINOR.PATCH");
  }
  v.major = Number(rest.substr(0, first), "the major version");
  v.minor = Number(rest.substr(first + 1, second - first - 1), "the minor version");
  v.patch = Number(rest.substr(second + 1), "the patch version");
  return v;
}

int ComparePrecedence(const Version& a, const Version& b) {
  if (int c = Sign(a.major, b.major)) return c;
  if (int c = Sign(a.minor, b.minor)) return c;
  if (int c = Sign(a.patch, b.patch)) return c;
  // A release ranks above any of its pre-releases.
  if (a.prerelease.empty() || b.prerelease.empty()) {
    // The operands are swapped so that a release ranks higher: "1.0.0" against "1.0.0-rc.1" gives
    // Sign(1, 0), which is 1. Two releases give 0.
    return Sign(b.prerelease.empty() ? 0 : 1, a.prerelease.empty() ? 0 : 1);
  }
  const size_t shared = std::min(a.prerelease.size(), b.prerelease.size());
  for (size_t i = 0; i < shared; ++i) {
    if (int c = CompareIdentifier(a.prerelease[i], b.prerelease[i])) return c;
  }
  // When all shared identifiers are equal, the longer list ranks higher: "alpha.1" is above
  // "alpha".
  return Sign(a.prerelease.size(), b.prerelease.size());
}

}  // namespace tovanel::shell
