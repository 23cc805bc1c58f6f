/*
 * Reads packed and plain source files into memory, and unpacks archives to disk. ReadArchive and
 * ExtractArchive both go through ForEachFile, which walks an archive opened by OpenArchive and
 * hands over each regular file's name and bytes; one collects them in a map, the other writes them
 * below a directory. ReadXz decodes a single xz file from the bytes ReadFile returns. ScratchDir
 * ties a temporary directory to an object's lifetime. Failures are thrown as exceptions, except in
 * the ScratchDir destructor, which ignores a failed removal.
 */
#include "archives.h"

#include <archive.h>
#include <archive_entry.h>
#include <lzma.h>
#include <stdlib.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace tovanel::databuild {
namespace fs = std::filesystem;

namespace {

using ArchivePtr = std::unique_ptr<struct archive, decltype(&archive_read_free)>;

ArchivePtr OpenArchive(const fs::path& file) {
  // The handle is owned from the start, so a throw below still frees it.
  ArchivePtr a(archive_read_new(), &archive_read_free);
  archive_read_support_filter_all(a.get());
  archive_read_support_format_zip(a.get());
  archive_read_support_format_tar(a.get());
  if (archive_read_open_filename(a.get(), file.c_str(), 1 << 16) != ARCHIVE_OK)
    throw std::runtime_error(file.string() + ": cannot open archive: " + archive_error_string(a.get()));
  return a;
}

// Calls fn(name, bytes) for each regular file of the archive.
template <typename Fn>
void ForEachFile(const fs::path& file, Fn fn) {
  ArchivePtr a = OpenArchive(file);
  // libarchive owns the entry and reuses it for the next header, so the name is copied into a
  // string before fn gets it.
  archive_entry* entry;
  int rc;
  while ((rc = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK) {
    // Directories, links and the like are passed over; reading the next header skips whatever data
    // they have.
    if (archive_entry_filetype(entry) != AE_IFREG) continue;
    std::string data;
    char buf[1 << 16];
    la_ssize_t n;
    while ((n = archive_read_data(a.get(), buf, sizeof buf)) > 0) data.append(buf, n);
    // A count of 0 is the end of this entry, a negative one a read error.
    if (n < 0) throw std::runtime_error(file.string() + ": " + archive_error_string(a.get()));
    fn(std::string(archive_entry_pathname(entry)), std::move(data));
  }
  // Any result but a clean end is an error, even a warning, so a damaged archive isn't taken for a
  // shorter one.
  if (rc != ARCHIVE_EOF) throw std::runtime_error(file.string() + ": " + archive_error_string(a.get()));
}

}  // namespace

std::map<std::string, std::string> ReadArchive(const fs::path& archive) {
  std::map<std::string, std::string> files;
  // When a name occurs twice, the later entry replaces the earlier.
  ForEachFile(archive, [&](std::string name, std::string data) { files[std::move(name)] = std::move(data); });
  return files;
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error(file.string() + ": cannot read");
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string ReadXz(const fs::path& file) {
  std::string packed = ReadFile(file);
  lzma_stream z = LZMA_STREAM_INIT;
  // UINT64_MAX lifts the memory limit. LZMA_CONCATENATED reads several xz streams in one file as
  // one text, and needs the LZMA_FINISH passed below to report the end.
  if (lzma_stream_decoder(&z, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK)
    throw std::runtime_error(file.string() + ": cannot start xz decoder");
  z.next_in = reinterpret_cast<const uint8_t*>(packed.data());
  z.avail_in = packed.size();
  std::string out;
  uint8_t buf[1 << 16];
  lzma_ret rc;
  do {
    // The buffer is offered afresh each round and only its filled part is appended: 100000 bytes
    // of output come as 65536 and then 34464.
    z.next_out = buf;
    z.avail_out = sizeof buf;
    rc = lzma_code(&z, LZMA_FINISH);
    out.append(reinterpret_cast<char*>(buf), sizeof buf - z.avail_out);
  } while (rc == LZMA_OK);
  // Freed before the check, so that the throw doesn't leak the decoder. Truncated input ends the
  // loop with an error code, not LZMA_STREAM_END.
  lzma_end(&z);
  if (rc != LZMA_STREAM_END) throw std::runtime_error(file.string() + ": damaged xz data");
  return out;
}

ScratchDir::ScratchDir() {
  // mkdtemp overwrites the six X's in place, so the template must be a writable string.
  std::string templ = (fs::temp_directory_path() / "tovanel-databuild-XXXXXX").string();
  if (!mkdtemp(templ.data())) throw std::runtime_error("cannot make a scratch directory");
  path_ = templ;
}

ScratchDir::~ScratchDir() {
  // With an error code remove_all reports a failure there instead of throwing, which in a
  // destructor would end the program.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void ExtractArchive(const fs::path& archive, const fs::path& dir) {
  ForEachFile(archive, [&](const std::string& name, const std::string& data) {
    fs::path rel = fs::path(name).lexically_normal();
    // Normalizing leaves ".." only at the front of a relative path, so the first part is enough to
    // test: "mods.d/../../escape.conf" becomes "../escape.conf". The empty test must come before
    // begin() is dereferenced.
    if (rel.is_absolute() || rel.empty() || *rel.begin() == "..")
      throw std::runtime_error(archive.string() + ": entry \"" + name + "\" points outside the archive");
    fs::path target = dir / rel;
    // Directory entries were skipped, so the parents are made here.
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out) throw std::runtime_error(target.string() + ": cannot write");
  });
}

}  // namespace tovanel::databuild
