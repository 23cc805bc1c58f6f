#include "text/utf16.h"

#include "text/byte_scan.h"

namespace tovanel {
namespace {

// Length in bytes of the UTF-8 sequence starting with `lead`, and the UTF-16
// units it stands for. A stray continuation or invalid lead is one byte, one
// unit.
struct Step {
  std::size_t bytes;
  std::size_t units;
};

Step StepAt(std::string_view s, std::size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  std::size_t need = 1;
  std::size_t units = 1;
  if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4;
    units = 2;
  } else if (lead >= 0xE0) {
    need = lead <= 0xEF ? 3 : 1;
  } else if (lead >= 0xC2) {
    need = 2;
  }
  if (need == 1 || i + need > s.size()) return {1, 1};
  for (std::size_t k = 1; k < need; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return {1, 1};
  }
  return {need, units};
}

}  // namespace

std::size_t Utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const Step step = StepAt(utf8, i);
    i += step.bytes;
    units += step.units;
  }
  return units;
}

std::size_t Utf8OffsetOfUtf16(std::string_view utf8, std::size_t units) {
  std::size_t i = 0;
  std::size_t seen = 0;
  if constexpr (kWordScan) {
    // ASCII, nearly all of a log, is one byte a unit: eight at a time.
    while (i + 8 <= utf8.size() && seen + 8 <= units && !(WordAt(utf8.data() + i) & (kEachByte * 0x80))) {
      i += 8;
      seen += 8;
    }
  }
  while (i < utf8.size() && seen < units) {
    const Step step = StepAt(utf8, i);
    i += step.bytes;
    seen += step.units;
  }
  return i;
}

}  // namespace tovanel
