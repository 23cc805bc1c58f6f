#ifndef TOVANEL_WASM_BYTES_H_
#define TOVANEL_WASM_BYTES_H_

#include <emscripten/val.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tovanel {

// The bytes of a Uint8Array, copied into wasm memory by the JS engine's
// own memcpy. Passing a long text as std::string costs far more: the
// binding copies a Uint8Array byte by byte in JS, and converts a JS string
// character by character.
inline std::string BytesOf(const emscripten::val& bytes) {
  std::string out(bytes["length"].as<std::size_t>(), '\0');
  emscripten::val(emscripten::typed_memory_view(out.size(), reinterpret_cast<unsigned char*>(out.data())))
      .call<void>("set", bytes);
  return out;
}

// The numbers of an Int32Array, copied the same way.
inline std::vector<std::int32_t> Int32sOf(const emscripten::val& numbers) {
  std::vector<std::int32_t> out(numbers["length"].as<std::size_t>());
  emscripten::val(emscripten::typed_memory_view(out.size(), out.data())).call<void>("set", numbers);
  return out;
}

}  // namespace tovanel

#endif  // TOVANEL_WASM_BYTES_H_
