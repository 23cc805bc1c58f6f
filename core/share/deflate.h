#ifndef TOVANEL_SHARE_DEFLATE_H_
#define TOVANEL_SHARE_DEFLATE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Raw DEFLATE (RFC 1951: no zlib or gzip header or trailer), the
// compression of share links. Both directions use Boost.Beast's port of
// zlib, a header-only library, so the native build and the WebAssembly
// build compress and inflate with the same code.
namespace tovanel {

// `bytes` compressed at zlib's best level.
std::string DeflateRaw(std::string_view bytes);

// `compressed` inflated, or nothing when it is not one whole raw DEFLATE
// stream, when bytes follow its end, or when its output would pass `cap`
// bytes. The output is read a bounded piece at a time and inflating stops
// as soon as it passes the cap, so a small input that inflates to gigabytes
// costs no more than `cap` bytes of memory.
std::optional<std::string> InflateRaw(std::string_view compressed, std::size_t cap);

}  // namespace tovanel

#endif  // TOVANEL_SHARE_DEFLATE_H_
