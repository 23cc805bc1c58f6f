#ifndef TOVANEL_TEXT_BYTE_SCAN_H_
#define TOVANEL_TEXT_BYTE_SCAN_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tovanel {

// Reading text eight bytes at a time. The WebAssembly C library finds and
// compares bytes one or four at a time, which made long logs and their
// long keys costly to scan there. Words are read little-endian; elsewhere
// the plain loops stand in.

inline constexpr bool kWordScan = std::endian::native == std::endian::little;
inline constexpr std::uint64_t kEachByte = 0x0101010101010101;

inline std::uint64_t WordAt(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// Marks the high bit of every zero byte of `word`, and possibly of later
// bytes, never of earlier ones: the lowest mark is the first zero byte.
inline std::uint64_t ZeroBytes(std::uint64_t word) {
  return (word - kEachByte) & ~word & (kEachByte * 0x80);
}

// Where `byte` first stands in `text` from `from` on; npos for nowhere.
inline std::size_t FindByte(std::string_view text, std::size_t from, char byte) {
  if constexpr (kWordScan) {
    const std::uint64_t pattern = kEachByte * static_cast<unsigned char>(byte);
    for (; from + 8 <= text.size(); from += 8) {
      if (std::uint64_t hit = ZeroBytes(WordAt(text.data() + from) ^ pattern)) {
        return from + static_cast<std::size_t>(std::countr_zero(hit)) / 8;
      }
    }
  }
  return text.find(byte, from);
}

// Equality of texts, as `==` gives, a word at a time. A text of a word or
// more ends with a word that may overlap the one before it, and a shorter
// one of four bytes or more is two half words that may overlap, so no
// byte is left for a call to compare.
struct SameText {
  bool operator()(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    if constexpr (kWordScan) {
      if (a.size() >= 8) {
        const std::size_t last = a.size() - 8;
        for (std::size_t i = 0; i < last; i += 8) {
          if (WordAt(a.data() + i) != WordAt(b.data() + i)) return false;
        }
        return WordAt(a.data() + last) == WordAt(b.data() + last);
      }
      if (a.size() >= 4) {
        const std::size_t last = a.size() - 4;
        return HalfWordAt(a.data()) == HalfWordAt(b.data()) && HalfWordAt(a.data() + last) == HalfWordAt(b.data() + last);
      }
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return false;
      }
      return true;
    }
    return a == b;
  }

 private:
  static std::uint32_t HalfWordAt(const char* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
  }
};

}  // namespace tovanel

#endif  // TOVANEL_TEXT_BYTE_SCAN_H_
