// Writes the Unicode tables that the search text processing needs as one
// C++ source file, from the Unicode Character Database files that Debian's
// unicode-data package installs. Run at build time, so the native and the
// WebAssembly core compile the same tables and no library is needed.
//
// Usage: unicode_tables_gen UCD_DIR OUTPUT.cc
//
// Tables written (each sorted by code point):
//   kWordRanges        general category L* or N* (letters and numbers)
//   kCasedRanges       property Cased
//   kIgnorableRanges   property Case_Ignorable
//   kLowerMap          full lower-case mapping where it differs from the
//                      character: the simple mapping of UnicodeData.txt,
//                      replaced by the unconditional entries of
//                      SpecialCasing.txt (conditional ones, such as the final
//                      sigma, are applied by the code that uses the tables).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Ranges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : line) {
    if (c == '#') break;
    if (c == ';') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  for (auto& f : out) {
    const auto b = f.find_first_not_of(' ');
    const auto e = f.find_last_not_of(' ');
    f = b == std::string::npos ? "" : f.substr(b, e - b + 1);
  }
  return out;
}

std::vector<std::uint32_t> CodePoints(const std::string& text) {
  std::vector<std::uint32_t> out;
  std::istringstream in(text);
  std::string hex;
  while (in >> hex) out.push_back(static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16)));
  return out;
}

void Add(Ranges& r, std::uint32_t lo, std::uint32_t hi) {
  if (!r.empty() && r.back().second + 1 == lo) {
    r.back().second = hi;
  } else {
    r.emplace_back(lo, hi);
  }
}

std::ifstream Open(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    std::cerr << "unicode_tables_gen: cannot read " << path << "\n";
    std::exit(1);
  }
  return in;
}

Ranges Property(const std::string& path, const std::string& name) {
  std::map<std::uint32_t, std::uint32_t> spans;
  auto in = Open(path);
  for (std::string line; std::getline(in, line);) {
    const auto f = Fields(line);
    if (f.size() < 2 || f[1] != name) continue;
    const auto dots = f[0].find("..");
    const auto lo = static_cast<std::uint32_t>(std::stoul(f[0].substr(0, dots), nullptr, 16));
    const auto hi = dots == std::string::npos
                        ? lo
                        : static_cast<std::uint32_t>(std::stoul(f[0].substr(dots + 2), nullptr, 16));
    spans[lo] = hi;
  }
  Ranges r;
  for (const auto& [lo, hi] : spans) Add(r, lo, hi);
  return r;
}

void WriteRanges(std::ostream& out, const char* name, const Ranges& r) {
  out << "extern const CodeRange " << name << "[] = {\n";
  for (const auto& [lo, hi] : r) out << "    {0x" << std::hex << lo << ", 0x" << hi << std::dec << "},\n";
  out << "};\nextern const std::size_t " << name << "Size = " << r.size() << ";\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: unicode_tables_gen UCD_DIR OUTPUT.cc\n";
    return 2;
  }
  const std::string dir = argv[1];

  Ranges words;
  std::map<std::uint32_t, std::vector<std::uint32_t>> lower;
  {
    auto in = Open(dir + "/UnicodeData.txt");
    std::uint32_t first = 0;
    for (std::string line; std::getline(in, line);) {
      const auto f = Fields(line);
      if (f.size() < 14) continue;
      const auto cp = static_cast<std::uint32_t>(std::stoul(f[0], nullptr, 16));
      const bool word = !f[2].empty() && (f[2][0] == 'L' || f[2][0] == 'N');
      // "<Name, First>" and "<Name, Last>" rows bound a range of one category.
      if (f[1].find(", First>") != std::string::npos) {
        first = cp;
        continue;
      }
      const std::uint32_t lo = f[1].find(", Last>") != std::string::npos ? first : cp;
      if (word) Add(words, lo, cp);
      if (!f[13].empty()) lower[cp] = CodePoints(f[13]);
    }
  }
  {
    auto in = Open(dir + "/SpecialCasing.txt");
    for (std::string line; std::getline(in, line);) {
      const auto f = Fields(line);
      // Unconditional rows have an empty condition field (the fifth).
      if (f.size() < 5 || f[0].empty() || !f[4].empty()) continue;
      const auto cp = static_cast<std::uint32_t>(std::stoul(f[0], nullptr, 16));
      const auto to = CodePoints(f[1]);
      if (to.size() == 1 && to[0] == cp) {
        lower.erase(cp);
      } else {
        lower[cp] = to;
      }
    }
  }
  const Ranges cased = Property(dir + "/DerivedCoreProperties.txt", "Cased");
  const Ranges ignorable = Property(dir + "/DerivedCoreProperties.txt", "Case_Ignorable");

  std::ofstream out(argv[2]);
  out << "// Generated by tools/unicode/unicode_tables_gen from the Unicode Character\n"
         "// Database. Do not edit.\n"
         "#include \"search/unicode_tables.h\"\n\n"
         "namespace tovanel::unicode_tables {\n\n";
  WriteRanges(out, "kWordRanges", words);
  WriteRanges(out, "kCasedRanges", cased);
  WriteRanges(out, "kIgnorableRanges", ignorable);
  out << "extern const LowerEntry kLowerMap[] = {\n";
  for (const auto& [cp, to] : lower) {
    if (to.size() > 2) {
      std::cerr << "unicode_tables_gen: lower-case mapping of " << std::hex << cp << " is longer than two\n";
      return 1;
    }
    out << "    {0x" << std::hex << cp << ", 0x" << to[0] << ", 0x" << (to.size() > 1 ? to[1] : 0) << std::dec
        << "},\n";
  }
  out << "};\nextern const std::size_t kLowerMapSize = " << lower.size() << ";\n\n}  // namespace tovanel::unicode_tables\n";
  return out ? 0 : 1;
}
