/*
 * Turns percent-encoded text into raw bytes, and raw bytes into valid UTF-8. Decoding can yield
 * any byte sequence, so its output is sure to be valid text only after the second step.
 */
#include "percent.h"

namespace tovanel::shell {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so "%4" at the end stays as it is. Output is not
    // scanned again: "%2541" gives "%41".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string ValidUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    // Continuation bytes needed, and the range the first of them must lie
    // in (narrower after E0, ED, F0 and F4: no overlong forms, surrogates
    // or code points past U+10FFFF).
    int need = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    std::size_t j = i + 1;
    for (int k = 0; k < need && j < bytes.size(); ++k, ++j) {
      const auto c = static_cast<unsigned char>(bytes[j]);
      if (c < low || c > high) break;
      // Only the first continuation byte has the narrower range; later ones may be 80 to BF.
      low = 0x80;
      high = 0xBF;
    }
    if (need > 0 && j - i == static_cast<std::size_t>(need) + 1) {
      out.append(bytes.substr(i, j - i));
    } else {
      out += kReplacement;
    }
    // After a broken sequence j stands at the byte that did not fit, which is then read as a lead:
    // E2 82 41 gives one U+FFFD and then "A".
    i = need == 0 ? i + 1 : j;
  }
  return out;
}

}  // namespace tovanel::shell
