#ifndef TOVANEL_TEXT_TEXT_HASH_H_
#define TOVANEL_TEXT_TEXT_HASH_H_

#include <cstddef>
#include <string_view>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace tovanel {

// A hash of texts for the log's tables, whose keys are mostly event keys
// and ids of 36 to 80 bytes. XXH3 reads them sixteen bytes a step, where
// the standard library's hash takes eight and mixes each; its result is
// already well spread, so the tables use it as it stands.
struct TextHash {
  using is_avalanching = void;
  std::size_t operator()(std::string_view text) const {
    return static_cast<std::size_t>(XXH3_64bits(text.data(), text.size()));
  }
};

}  // namespace tovanel

#endif  // TOVANEL_TEXT_TEXT_HASH_H_
