// A saved index of any shape either fits and is used, or is discarded and
// the index built afresh; either way searches answer as from a fresh build.
#include <cstddef>
#include <cstdint>
#include <string>

#include "search/fuzz_books.h"
#include "search/result_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovanel::search;
  static const auto* want = [] {
    Engine e;
    e.Index("fuzz", FuzzBooks());
    return new nlohmann::json(ResultJson(e.Search("jesus wept", {20, 0, true})));
  }();
  const std::string saved(reinterpret_cast<const char*>(data), size);
  Engine e;
  e.Index("fuzz", FuzzBooks(), saved);
  const auto got = ResultJson(e.Search("jesus wept", {20, 0, true}));
  if (got["total"] != (*want)["total"]) __builtin_trap();
  e.Search("lov", {});
  e.Search("pharoah ", {});
  return 0;
}
