// gzip output and xz input for the lexicon build.
#include <lzma.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "lexicon/lexicon.h"

namespace tovanel {

std::string GzipMaximum(std::string_view text) {
  z_stream z{};
  // 15 window bits + 16 asks zlib for a gzip wrapper; the explicit header
  // keeps the name empty and the time stamp zero so the bytes are stable.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("gzip: cannot start the compressor");
  }
  gz_header header{};
  header.time = 0;
  header.os = 3;  // Unix, whatever the build machine
  deflateSetHeader(&z, &header);
  std::string out(deflateBound(&z, text.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("gzip: compression did not finish");
  return out;
}

std::string ReadXzFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path.string() + ": cannot open the file");
  std::string packed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_stream_decoder(&s, UINT64_MAX, 0) != LZMA_OK) {
    throw std::runtime_error(path.string() + ": cannot start the xz decoder");
  }
  std::string out;
  char buffer[1 << 16];
  s.next_in = reinterpret_cast<const uint8_t*>(packed.data());
  s.avail_in = packed.size();
  lzma_ret rc;
  do {
    s.next_out = reinterpret_cast<uint8_t*>(buffer);
    s.avail_out = sizeof buffer;
    rc = lzma_code(&s, LZMA_FINISH);
    out.append(buffer, sizeof buffer - s.avail_out);
  } while (rc == LZMA_OK);
  lzma_end(&s);
  if (rc != LZMA_STREAM_END) {
    throw std::runtime_error(path.string() + ": not a complete xz file (code " +
                             std::to_string(static_cast<int>(rc)) + ")");
  }
  return out;
}

}  // namespace tovanel
