/*
 * Converts bytes to unpadded base64url text and back through one alphabet and a reverse table
 * built from it at compile time. Decoding is strict, so each byte string has exactly one text that
 * decodes to it.
 */
#include "share/base64url.h"

#include <array>
#include <cstdint>

namespace tovanel {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Each character's six bits, or -1 for one outside the alphabet.
constexpr std::array<std::int8_t, 256> kValues = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  // Stops at 64 so that the literal's terminating NUL gets no value.
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return values;
}();

}  // namespace

std::string Base64UrlEncode(std::string_view bytes) {
  std::string out;
  // Four characters per three bytes, rounded up: one byte gives 2, two give 3.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  // Going through unsigned char keeps bytes from 0x80 up from sign-extending into the neighbouring
  // bits.
  auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  if (const std::size_t left = bytes.size() - i; left > 0) {
    // Missing bytes count as zero bits: "f" (0x66) gives 25 and 32, written "Zg".
    const std::uint32_t n = at(i) << 16 | (left == 2 ? at(i + 1) << 8 : 0);
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    if (left == 2) out += kAlphabet[(n >> 6) & 63];
  }
  return out;
}

bool IsBase64Url(std::string_view text) {
  for (char c : text) {
    if (kValues[static_cast<unsigned char>(c)] < 0) return false;
  }
  return true;
}

std::optional<std::string> Base64UrlDecode(std::string_view text) {
  // One character left over carries six bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t bits = 0;
  int held = 0;
  for (char c : text) {
    const int v = kValues[static_cast<unsigned char>(c)];
    if (v < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out += static_cast<char>((bits >> held) & 0xFF);
    }
  }
  // "Zh" leaves four bits, 0001, after its byte; accepting it would give "Zg" a second spelling.
  if ((bits & ((1u << held) - 1)) != 0) return std::nullopt;
  return out;
}

}  // namespace tovanel
