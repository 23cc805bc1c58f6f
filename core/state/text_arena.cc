/*
 * Hands out room by moving a pointer along the newest block; both forms of Copy ask for their
 * whole size at once, so each text lies in one piece.
 */
#include "state/text_arena.h"

#include <algorithm>

namespace tovanel {
namespace {

// Blocks of this size hold many keys each; a longer text gets a block of
// its own.
constexpr std::size_t kBlock = 64 * 1024;

}  // namespace

char* TextArena::Take(std::size_t size) {
  if (size > left_) {
    // The old block's unused end is given up: with 100 bytes left, a 101-byte text starts a new
    // block.
    std::size_t block = std::max(kBlock, size);
    blocks_.emplace_back(new char[block]);
    next_ = blocks_.back().get();
    left_ = block;
  }
  char* room = next_;
  next_ += size;
  left_ -= size;
  return room;
}

std::string_view TextArena::Copy(std::string_view text) {
  char* room = Take(text.size());
  std::copy(text.begin(), text.end(), room);
  return std::string_view(room, text.size());
}

std::string_view TextArena::Copy(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  char* room = Take(size);
  char* at = room;
  for (std::string_view part : parts) at = std::copy(part.begin(), part.end(), at);
  return std::string_view(room, size);
}

void TextArena::Clear() {
  blocks_.clear();
  // Without these resets the next Take could hand out freed memory.
  next_ = nullptr;
  left_ = 0;
}

}  // namespace tovanel
