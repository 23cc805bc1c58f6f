/*
 * Exercises the archive functions on small tar files written on the spot with libarchive. WriteTar
 * makes the input inside a ScratchDir, the functions under test read or unpack it, and the
 * directory goes when the test's scope ends. The cases cover reading and extracting, refused entry
 * names, the removal of the scratch directory, and the file name in the error message.
 */
#include "archives.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

namespace tovanel::databuild {
namespace {
namespace fs = std::filesystem;

// Writes a tar archive holding the given files.
void WriteTar(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& entries) {
  struct archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  // A failed ASSERT returns from this helper only, not from the test that called it, and needs the
  // helper to return void.
  ASSERT_EQ(archive_write_open_filename(a, file.c_str()), ARCHIVE_OK);
  for (const auto& [name, data] : entries) {
    struct archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    // The size goes into the tar header, so it must be set before the header is written.
    archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_write_header(a, e);
    archive_write_data(a, data.data(), data.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
}

TEST(Archives, ReadsAndExtractsRegularFiles) {
  ScratchDir dir;
  const fs::path tar = dir.path() / "module.tar";
  // No directory entries are written, so the extraction has to make "mods.d" by itself.
  WriteTar(tar, {{"mods.d/kjv.conf", "[KJV]\n"}, {"modules/texts/ot.bzz", "xyz"}});
  auto files = ReadArchive(tar);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files["modules/texts/ot.bzz"], "xyz");
  ExtractArchive(tar, dir.path() / "out");
  EXPECT_EQ(ReadFile(dir.path() / "out" / "mods.d" / "kjv.conf"), "[KJV]\n");
}

TEST(Archives, RefusesEntriesThatPointOutsideTheTarget) {
  // One name starts with "..", one climbs out only after going down, and one is absolute.
  for (const char* name : {"../escape.conf", "mods.d/../../escape.conf", "/tmp/escape.conf"}) {
    ScratchDir dir;
    const fs::path tar = dir.path() / "bad.tar";
    WriteTar(tar, {{name, "x"}});
    EXPECT_THROW(ExtractArchive(tar, dir.path() / "out"), std::runtime_error) << name;
    // From "out", the two climbing names would land here, beside it.
    EXPECT_FALSE(fs::exists(dir.path() / "escape.conf")) << name;
  }
}

TEST(Archives, ScratchDirGoesAwayWithItsContents) {
  // Declared outside the block so the path is still known after the directory object is destroyed.
  fs::path kept;
  {
    ScratchDir dir;
    kept = dir.path();
    WriteTar(kept / "a.tar", {{"x", "y"}});
    EXPECT_TRUE(fs::exists(kept / "a.tar"));
  }
  EXPECT_FALSE(fs::exists(kept));
}

TEST(Archives, NamesTheFileThatCannotBeRead) {
  try {
    ReadArchive("/nonexistent/source.zip");
    // Reached only when nothing was thrown.
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/source.zip"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace tovanel::databuild
