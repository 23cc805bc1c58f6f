// memcpy for the whole WebAssembly program.
//
// The C library's memcpy copies four bytes at a time only when both ends
// share their alignment to four, and one byte at a time otherwise. Texts
// land at any offset (a line joined into the log's file, a payload copied
// into its event), so most copies of the log took the slow way: a third
// of writing the file out. WebAssembly loads and stores eight bytes at any
// alignment, so this copies a word at a time whatever the ends, and leaves
// long copies to the library, which hands them to the engine.
//
// The library defines memcpy weakly, so this one takes its place. It must
// not call itself: no loop here may be turned back into a memcpy call.
#include <cstddef>
#include <cstdint>

extern "C" void* emscripten_builtin_memcpy(void* to, const void* from, std::size_t n);

extern "C" __attribute__((no_builtin("memcpy"))) void* memcpy(void* __restrict to, const void* __restrict from,
                                                              std::size_t n) {
  if (n >= 512) return emscripten_builtin_memcpy(to, from, n);
  auto* d = static_cast<unsigned char*>(to);
  const auto* s = static_cast<const unsigned char*>(from);
  for (; n >= 8; n -= 8, d += 8, s += 8) {
    std::uint64_t word;
    __builtin_memcpy(&word, s, 8);
    __builtin_memcpy(d, &word, 8);
  }
  if (n >= 4) {
    std::uint32_t word;
    __builtin_memcpy(&word, s, 4);
    __builtin_memcpy(d, &word, 4);
    n -= 4, d += 4, s += 4;
  }
  while (n--) *d++ = *s++;
  return to;
}
