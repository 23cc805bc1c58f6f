#ifndef TOVANEL_TOOLS_DATABUILD_ARCHIVES_H_
#define TOVANEL_TOOLS_DATABUILD_ARCHIVES_H_

#include <filesystem>
#include <map>
#include <string>

namespace tovanel::databuild {

// The regular files of a zip or (xz-compressed) tar archive, path -> bytes.
// Throws std::runtime_error naming the archive when it cannot be read.
std::map<std::string, std::string> ReadArchive(const std::filesystem::path& archive);

// The whole of an xz-compressed file.
std::string ReadXz(const std::filesystem::path& file);

// The whole of a plain file.
std::string ReadFile(const std::filesystem::path& file);

// A directory made for the build's scratch files and removed with its
// contents when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Writes the archive's regular files below `dir`. Entry names that are
// absolute or climb with ".." are refused, so an archive cannot write
// outside `dir`.
void ExtractArchive(const std::filesystem::path& archive, const std::filesystem::path& dir);

}  // namespace tovanel::databuild

#endif  // TOVANEL_TOOLS_DATABUILD_ARCHIVES_H_
