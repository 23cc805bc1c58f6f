#include "share/deflate.h"

#include <boost/beast/zlib/deflate_stream.hpp>
#include <boost/beast/zlib/inflate_stream.hpp>

namespace tovanel {
namespace {

namespace zlib = boost::beast::zlib;
using boost::beast::error_code;

// Output is produced into this much room at a time.
constexpr std::size_t kPiece = 16384;
// Zero bytes read after a compressed stream; a longest code has 15 bits.
constexpr std::size_t kTail = 4;

}  // namespace

std::string DeflateRaw(std::string_view bytes) {
  zlib::deflate_stream stream;
  stream.reset(9, 15, 8, zlib::Strategy::normal);
  std::string out(stream.upper_bound(bytes.size()), '\0');
  zlib::z_params zs;
  zs.next_in = bytes.data();
  zs.avail_in = bytes.size();
  zs.next_out = out.data();
  zs.avail_out = out.size();
  error_code ec;
  // upper_bound leaves room for the whole stream, so one finishing call
  // ends it.
  stream.write(zs, zlib::Flush::finish, ec);
  out.resize(zs.total_out);
  return out;
}

std::optional<std::string> InflateRaw(std::string_view compressed, std::size_t cap) {
  // Beast's inflater asks for a whole longest code's bits before it decodes
  // one, so a stream whose end-of-block code ends within the last bits
  // of the input never reports its end. Zero bytes after the input give it
  // those bits; the stream must still end before them.
  std::string input(compressed);
  input.append(kTail, '\0');
  zlib::inflate_stream stream;
  stream.reset(15);
  zlib::z_params zs;
  zs.next_in = input.data();
  zs.avail_in = input.size();
  std::string out;
  char piece[kPiece];
  for (;;) {
    zs.next_out = piece;
    zs.avail_out = sizeof piece;
    error_code ec;
    stream.write(zs, zlib::Flush::none, ec);
    const std::size_t made = sizeof piece - zs.avail_out;
    if (out.size() + made > cap) return std::nullopt;
    out.append(piece, made);
    if (ec == zlib::error::end_of_stream) break;
    if (ec && ec != zlib::error::need_buffers) return std::nullopt;
    // No progress with the input all read means the stream is cut short.
    if (made == 0 && zs.avail_in == 0) return std::nullopt;
  }
  // The bit reader may have read ahead into the zero bytes, never into a
  // byte of the input that the stream does not hold.
  if (zs.avail_in > kTail) return std::nullopt;
  return out;
}

}  // namespace tovanel
