#include "updater/bundle.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "updater/manifest.h"

namespace tovanel::shell {
namespace {

namespace fs = std::filesystem;

// A directory that removes itself, and what it holds, when it goes.
class TemporaryDirectory {
 public:
  explicit TemporaryDirectory(const fs::path& beside) {
    std::string pattern = (beside.parent_path() / ("." + beside.filename().string() + ".update-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw UpdateError("could not make a temporary directory beside " + beside.string() + ": " + std::strerror(errno));
    }
    path_ = pattern;
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct ReaderClose {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterClose {
  void operator()(archive* a) const { archive_write_free(a); }
};

[[noreturn]] void Unreadable(archive* a) {
  const char* why = archive_error_string(a);
  throw UpdateError(std::string("the release archive could not be unpacked: ") + (why ? why : "unknown error"));
}

// Unpacks `bytes` under `into`, answering the one top directory every
// entry lies under. Only directories, regular files and symbolic links
// are written, none outside `into` or through a link.
std::string Unpack(std::span<const std::uint8_t> bytes, const fs::path& into, const UnpackLimits& limits) {
  std::unique_ptr<archive, ReaderClose> in(archive_read_new());
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  if (archive_read_open_memory(in.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) Unreadable(in.get());
  // Entries are written at absolute paths under `into` (the process's
  // directory is not changed), once their names are known to be relative.
  std::unique_ptr<archive, WriterClose> out(archive_write_disk_new());
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_NO_OVERWRITE);
  std::string top;
  std::uint64_t entries = 0;
  std::uint64_t written = 0;
  archive_entry* entry = nullptr;
  while (true) {
    const int status = archive_read_next_header(in.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) Unreadable(in.get());
    const char* raw = archive_entry_pathname(entry);
    const std::string name = raw ? raw : "";
    const std::optional<std::string_view> first = TopDirectoryOf(name);
    if (!first) throw UpdateError("the release archive holds an entry outside its directory: " + name);
    if (top.empty()) top = *first;
    if (*first != top) throw UpdateError("the release archive holds more than one top directory");
    const auto type = archive_entry_filetype(entry);
    if (archive_entry_hardlink(entry) != nullptr || (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK)) {
      throw UpdateError("the release archive holds " + name + ", which is not a file, a directory or a symbolic link");
    }
    if (++entries > limits.max_entries) throw UpdateError("the release archive holds too many entries");
    archive_entry_set_pathname(entry, (into / name).c_str());
    if (archive_write_header(out.get(), entry) != ARCHIVE_OK) Unreadable(out.get());
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int read;
    while ((read = archive_read_data_block(in.get(), &block, &size, &offset)) == ARCHIVE_OK) {
      written += size;
      if (written > limits.max_bytes) throw UpdateError("the release archive unpacks to more than its limit");
      if (archive_write_data_block(out.get(), block, size, offset) != ARCHIVE_OK) Unreadable(out.get());
    }
    if (read != ARCHIVE_EOF) Unreadable(in.get());
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK) Unreadable(out.get());
  }
  if (archive_write_close(out.get()) != ARCHIVE_OK) Unreadable(out.get());
  if (top.empty()) throw UpdateError("the release archive is empty");
  return top;
}

[[noreturn]] void MoveFailed(const fs::path& bundle) {
  throw UpdateError("Failed to move the new bundle into place at " + bundle.string() + ": " + std::strerror(errno));
}

// Puts `fresh` where `bundle` is and the old bundle where `fresh` was, in
// one exchange where the file system offers it, else in two renames that
// are undone when the second fails.
void Exchange(const fs::path& fresh, const fs::path& bundle, const fs::path& aside) {
  if (renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, bundle.c_str(), RENAME_EXCHANGE) == 0) return;
  if (errno != EINVAL && errno != ENOSYS) MoveFailed(bundle);
  if (std::rename(bundle.c_str(), aside.c_str()) != 0) MoveFailed(bundle);
  if (std::rename(fresh.c_str(), bundle.c_str()) != 0) {
    const int cause = errno;
    std::rename(aside.c_str(), bundle.c_str());
    errno = cause;
    MoveFailed(bundle);
  }
}

}  // namespace

std::optional<fs::path> BundleCandidate(const fs::path& executable) {
  const fs::path directory = executable.parent_path();
  if (directory.filename() != "bin" || !directory.has_parent_path() || directory.parent_path() == directory) {
    return std::nullopt;
  }
  return directory.parent_path();
}

bool IsBundle(const fs::path& directory) {
  std::ifstream marker(directory / kBundleMarker);
  std::string id;
  if (!std::getline(marker, id) || id != kBundleId) return false;
  const fs::path program = directory / "bin" / "tovanel";
  std::error_code error;
  return fs::is_regular_file(program, error) && access(program.c_str(), X_OK) == 0;
}

std::optional<std::string_view> TopDirectoryOf(std::string_view name) {
  if (name.empty() || name.front() == '/') return std::nullopt;
  std::optional<std::string_view> top;
  while (!name.empty()) {
    const size_t slash = name.find('/');
    const std::string_view part = name.substr(0, slash);
    if (part == "..") return std::nullopt;
    if (!top && !part.empty() && part != ".") top = part;
    if (slash == std::string_view::npos) break;
    name.remove_prefix(slash + 1);
  }
  return top;
}

void ReplaceBundle(const fs::path& bundle, std::span<const std::uint8_t> archive, const UnpackLimits& limits) {
  const TemporaryDirectory work(bundle);
  const fs::path unpacked = work.path() / "new";
  fs::create_directory(unpacked);
  const fs::path fresh = unpacked / Unpack(archive, unpacked, limits);
  // A link would put a bundle from elsewhere in the bundle's place.
  if (fs::is_symlink(fresh) || !IsBundle(fresh)) {
    throw UpdateError("the release archive holds no bundle (" + std::string(kBundleMarker) + " and bin/tovanel)");
  }
  Exchange(fresh, bundle, work.path() / "old");
  // The new bundle is in place; its time tells the desktop it changed. The
  // old one leaves with the temporary directory.
  utimensat(AT_FDCWD, bundle.c_str(), nullptr, 0);
}

}  // namespace tovanel::shell
