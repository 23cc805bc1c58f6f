#ifndef TOVANEL_STATE_TEXT_ARENA_H_
#define TOVANEL_STATE_TEXT_ARENA_H_

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

namespace tovanel {

// Texts copied into blocks that never move, so that views of them stay
// valid until the arena is cleared. Nothing is given back before that.
class TextArena {
 public:
  std::string_view Copy(std::string_view text);
  // A copy of `parts`, one after another.
  std::string_view Copy(std::initializer_list<std::string_view> parts);
  void Clear();

 private:
  // Room for `size` bytes, taken from the newest block or a new one.
  char* Take(std::size_t size);

  // [next_, next_ + left_) is the unused end of the newest block.
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
};

}  // namespace tovanel

#endif  // TOVANEL_STATE_TEXT_ARENA_H_
