#include "bible_files.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <zlib.h>

#include "bible/format_error.h"

namespace tovanel::cli {
namespace {

// Inflates one gzip member; nullopt when `bytes` are not gzip.
std::optional<std::string> Gunzip(std::string_view bytes) {
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) throw std::runtime_error("zlib did not start");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  char buffer[1 << 16];
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
    if (status == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  inflateEnd(&z);
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

}  // namespace

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot read " + path.string() + ".");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string DataText(const std::filesystem::path& path, bool gzip) {
  std::string bytes = ReadFile(path);
  if (!gzip) return bytes;
  if (std::optional<std::string> text = Gunzip(bytes)) return *text;
  return bytes;  // JSON parsing says whether these bytes were readable
}

Manifest LoadManifest(const std::filesystem::path& bible, std::string_view id) {
  const std::filesystem::path path = bible / id / "addon.json";
  if (!std::filesystem::exists(path)) {
    throw std::runtime_error("No translation " + std::string(id) + " in " + bible.string() + ".");
  }
  try {
    return ParseManifest(ReadFile(path));
  } catch (const BibleFormatError& e) {
    throw std::runtime_error(path.string() + ": " + e.what());
  }
}

Book LoadBook(const std::filesystem::path& bible, const Manifest& manifest, std::string_view bookId) {
  const std::filesystem::path path = bible / manifest.id / manifest.BookFile(bookId);
  try {
    return ParseBook(DataText(path, manifest.Gzip()));
  } catch (const BibleFormatError& e) {
    throw std::runtime_error(path.string() + ": " + e.what());
  }
}

}  // namespace tovanel::cli
