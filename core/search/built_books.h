#ifndef TOVANEL_SEARCH_BUILT_BOOKS_H_
#define TOVANEL_SEARCH_BUILT_BOOKS_H_

// Reads a translation of the built data (frontend/bible/<id>/) for the
// engine's tests and benchmarks, which link zlib themselves.
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bible/book.h"
#include "bible/manifest.h"
#include "search/engine.h"

namespace tovanel::search {

inline std::string SlurpFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string GunzipText(const std::string& bytes) {
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) throw std::runtime_error("zlib failed to start");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  char buf[1 << 16];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
  }
  inflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("not a gzip file");
  return out;
}

// The books of the translation in `dir` (its addon.json and book files), or
// none when the folder holds no manifest.
inline std::vector<LoadedBook> BuiltBooks(const std::filesystem::path& dir) {
  std::vector<LoadedBook> books;
  if (!std::filesystem::exists(dir / "addon.json")) return books;
  const Manifest manifest = ParseManifest(SlurpFile(dir / "addon.json"));
  for (const BookEntry& entry : manifest.books) {
    books.push_back(LoadedFromBook(entry, ParseBook(GunzipText(SlurpFile(dir / manifest.BookFile(entry.id))))));
  }
  return books;
}

}  // namespace tovanel::search

#endif  // TOVANEL_SEARCH_BUILT_BOOKS_H_
