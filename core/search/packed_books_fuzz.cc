// Books packed in any way either read whole (every byte of the markup in
// some verse) or are refused with std::invalid_argument; what reads whole
// indexes and answers searches. Input: a byte n, then n little-endian
// 32-bit counts of the shape, then the markup.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "search/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovanel::search;
  if (size == 0) return 0;
  const std::size_t n = data[0];
  if (size < 1 + 4 * n) return 0;
  std::vector<std::int32_t> shape(n);
  std::memcpy(shape.data(), data + 1, 4 * n);
  const std::string_view text(reinterpret_cast<const char*>(data + 1 + 4 * n), size - 1 - 4 * n);
  static const auto* table = new nlohmann::json(nlohmann::json::parse(R"([{"id":"gen","name":"Genesis"},{"id":"ex"}])"));
  std::vector<LoadedBook> books;
  try {
    books = BooksFromPacked(*table, shape, text);
  } catch (const std::invalid_argument&) {
    return 0;
  }
  std::size_t bytes = 0;
  for (const LoadedBook& b : books) {
    for (const auto& chapter : b.chapters) {
      for (const VerseItem& v : chapter) bytes += v.html.size();
    }
  }
  if (books.size() != 2 || bytes != text.size()) __builtin_trap();
  Engine e;
  e.Index("fuzz", std::move(books));
  e.Search("a", {});
  e.Search("gen 1:1", {});
  return 0;
}
