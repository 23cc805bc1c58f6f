#include "state/text_arena.h"

#include <algorithm>

namespace tovanel {
namespace {

// Blocks of this size hold many keys each; a longer text gets a block of
// its own.
constexpr std::size_t kBlock = 64 * 1024;

}  // namespace

std::string_view TextArena::Copy(std::string_view text) {
  if (text.size() > left_) {
    std::size_t size = std::max(kBlock, text.size());
    blocks_.emplace_back(new char[size]);
    next_ = blocks_.back().get();
    left_ = size;
  }
  std::copy(text.begin(), text.end(), next_);
  std::string_view copy(next_, text.size());
  next_ += text.size();
  left_ -= text.size();
  return copy;
}

void TextArena::Clear() {
  blocks_.clear();
  next_ = nullptr;
  left_ = 0;
}

}  // namespace tovanel
