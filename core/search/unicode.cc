/*
 * Decodes and encodes UTF-8, classifies code points and lower-cases text for the search.
 * Classification and case mapping are binary searches in generated tables, which therefore must
 * stay sorted and free of overlaps. Lower-casing takes a short path for pure ASCII; other text is
 * decoded whole, mapped one code point at a time and encoded again. Malformed input never fails:
 * each bad byte becomes U+FFFD and decoding goes on at the next byte.
 */
#include "search/unicode.h"

#include <algorithm>
#include <vector>

#include "search/unicode_tables.h"

namespace tovanel::search {
namespace {

using unicode_tables::CodeRange;
using unicode_tables::LowerEntry;

// Finds the first range that starts after `cp`; the one before it is then the only range that can
// hold `cp`. With ranges 10–20 and 30–40, 25 lands on the second, and the check against 20 fails.
// When the search returns the first range, `cp` lies below them all and there is no earlier range
// to read.
bool InRanges(const CodeRange* ranges, std::size_t size, char32_t cp) {
  const CodeRange* end = ranges + size;
  const CodeRange* it =
      std::upper_bound(ranges, end, cp, [](char32_t c, const CodeRange& r) { return c < r.lo; });
  return it != ranges && cp <= (it - 1)->hi;
}

bool IsCased(char32_t cp) {
  return InRanges(unicode_tables::kCasedRanges, unicode_tables::kCasedRangesSize, cp);
}

bool IsCaseIgnorable(char32_t cp) {
  return InRanges(unicode_tables::kIgnorableRanges, unicode_tables::kIgnorableRangesSize, cp);
}

// Returns null when the table has no entry for `cp`, which ToLower takes to mean that the
// character stays as it is.
const LowerEntry* FindLower(char32_t cp) {
  const LowerEntry* begin = unicode_tables::kLowerMap;
  const LowerEntry* end = begin + unicode_tables::kLowerMapSize;
  const LowerEntry* it =
      std::lower_bound(begin, end, cp, [](const LowerEntry& e, char32_t c) { return e.from < c; });
  return it != end && it->from == cp ? it : nullptr;
}

// The final-sigma condition: a cased letter before (skipping case-ignorable
// characters) and none after.
bool IsFinalSigma(const std::vector<char32_t>& cps, std::size_t i) {
  std::size_t j = i;
  bool before = false;
  while (j > 0) {
    --j;
    if (IsCaseIgnorable(cps[j])) continue;
    before = IsCased(cps[j]);
    break;
  }
  // A sigma with no cased letter before it, such as one standing alone, takes the ordinary
  // mapping.
  if (!before) return false;
  for (std::size_t k = i + 1; k < cps.size(); ++k) {
    if (IsCaseIgnorable(cps[k])) continue;
    return !IsCased(cps[k]);
  }
  return true;
}

}  // namespace

Decoded DecodeAt(std::string_view s, std::size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  if (lead < 0x80) return {lead, 1};
  std::size_t need = 0;
  char32_t cp = 0;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms; they fall through to
  // the malformed case, as do stray continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4;
    cp = lead & 0x07;
  } else {
    return {0xFFFD, 1};
  }
  // A sequence cut off by the end of the text gives up one byte only, so the bytes after the lead
  // are decoded afresh.
  if (i + need > s.size()) return {0xFFFD, 1};
  for (std::size_t k = 1; k < need; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return {0xFFFD, 1};
    // Each continuation byte adds six bits: E2 80 99 starts as 0x2, becomes 0x80 and then 0x2019.
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are malformed.
  if ((need == 3 && cp < 0x800) || (need == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    return {0xFFFD, 1};
  }
  return {cp, need};
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsWordChar(char32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
  return InRanges(unicode_tables::kWordRanges, unicode_tables::kWordRangesSize, cp);
}

std::string ToLower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool ascii = true;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    for (char c : text) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    return out;
  }
  // All code points are decoded first because the final-sigma test looks both back and ahead from
  // its position.
  std::vector<char32_t> cps;
  for (std::size_t i = 0; i < text.size();) {
    const Decoded d = DecodeAt(text, i);
    cps.push_back(d.cp);
    i += d.bytes;
  }
  for (std::size_t i = 0; i < cps.size(); ++i) {
    const char32_t cp = cps[i];
    // This must come before the table lookup, which knows no context and would give every capital
    // sigma the same lower-case form.
    if (cp == 0x03A3 && IsFinalSigma(cps, i)) {
      AppendUtf8(out, 0x03C2);
    } else if (const LowerEntry* e = FindLower(cp)) {
      AppendUtf8(out, e->first);
      // Zero marks a mapping to a single code point; U+0130 is one that needs both, "i" and
      // U+0307.
      if (e->second) AppendUtf8(out, e->second);
    } else {
      AppendUtf8(out, cp);
    }
  }
  return out;
}

}  // namespace tovanel::search
