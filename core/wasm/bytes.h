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

// A JS string as UTF-8, written by the engine's own encoder
// (TextEncoder.encodeInto) straight into wasm memory: no Uint8Array in
// between, which for a long text costs several times the encoding. Lone
// surrogates become U+FFFD, as TextEncoder writes them.
inline std::string Utf8Of(const emscripten::val& text) {
  static const emscripten::val encoder = emscripten::val::global("TextEncoder").new_();
  std::size_t units = text["length"].as<std::size_t>();
  // A log is nearly all ASCII, one byte a unit. What does not fit is
  // encoded after, into room for three bytes a unit, which always fits.
  std::string out(units, '\0');
  std::size_t read = 0, written = 0;
  while (true) {
    emscripten::val rest = read == 0 ? text : text.call<emscripten::val>("substring", read);
    emscripten::val done = encoder.call<emscripten::val>(
        "encodeInto", rest,
        emscripten::val(emscripten::typed_memory_view(out.size() - written,
                                                      reinterpret_cast<unsigned char*>(out.data() + written))));
    read += done["read"].as<std::size_t>();
    written += done["written"].as<std::size_t>();
    if (read >= units) break;
    out.resize(written + (units - read) * 3);
  }
  out.resize(written);
  return out;
}

// The other way: `text` as a Uint8Array over wasm memory, for the caller
// to decode at once (TextDecoder). It holds until `text` changes or the
// memory grows. Handing back the std::string itself costs far more: the
// binding walks it byte by byte in JS, looking for NULs, before decoding.
inline emscripten::val View(std::string& text) {
  return emscripten::val(emscripten::typed_memory_view(text.size(), reinterpret_cast<unsigned char*>(text.data())));
}

}  // namespace tovanel

#endif  // TOVANEL_WASM_BYTES_H_
