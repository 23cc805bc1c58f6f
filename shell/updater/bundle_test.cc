/*
 * Tests finding, checking and replacing the application bundle on real directories, with release
 * archives built in memory by libarchive. The fixture lays out an old bundle in a directory of its
 * own. Tests pass entries through TarGz to ReplaceBundle, then compare the bundle's whole tree and
 * the names beside it with what they should be. A refused archive must leave both unchanged, and
 * an accepted one must leave only the new files.
 */
#include "updater/bundle.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "updater/manifest.h"

namespace tovanel::shell {
namespace {

namespace fs = std::filesystem;

// One entry of a test archive: a file (with `data`), a directory (name
// ending "/"), a symbolic link (`link`) or a FIFO.
struct Entry {
  std::string name;
  std::string data;
  std::string link;
  bool fifo = false;
};

// Writes the entries in the order given, which matters to tests that plant a bad entry after good
// ones. The output buffer is fixed at 1 MiB, so the compressed archive must fit in that. It must
// not be resized while the archive is open, because libarchive holds a pointer into it.
std::vector<std::uint8_t> TarGz(const std::vector<Entry>& entries) {
  std::vector<std::uint8_t> out(1 << 20);
  size_t used = 0;
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  archive_write_open_memory(a, out.data(), out.size(), &used);
  for (const Entry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    // The order of these checks decides the type: a link target wins over a name ending in "/",
    // and an entry with none of these marks is a regular file, even with no data.
    if (e.fifo) {
      archive_entry_set_filetype(entry, AE_IFIFO);
    } else if (!e.link.empty()) {
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_symlink(entry, e.link.c_str());
    } else if (e.name.ends_with("/")) {
      archive_entry_set_filetype(entry, AE_IFDIR);
    } else {
      archive_entry_set_filetype(entry, AE_IFREG);
      // The tar header carries the size, so it has to be set before the header is written.
      archive_entry_set_size(entry, e.data.size());
    }
    // The program needs its execute bit or IsBundle would refuse the unpacked bundle, and
    // directories need theirs to be entered.
    archive_entry_set_perm(entry, e.name.ends_with("/") || e.name.ends_with("bin/tovanel") ? 0755 : 0644);
    archive_write_header(a, entry);
    if (!e.data.empty()) archive_write_data(a, e.data.data(), e.data.size());
    archive_entry_free(entry);
  }
  // Closing flushes the compressed tail, so `used` is final only after this and the buffer is cut
  // to size afterwards.
  archive_write_close(a);
  archive_write_free(a);
  out.resize(used);
  return out;
}

// The least that IsBundle accepts. For "T" and "new" it gives T/, T/BUNDLE, T/bin/ and
// T/bin/tovanel holding "new".
std::vector<Entry> BundleEntries(const std::string& top, const std::string& program) {
  return {{top + "/"}, {top + "/BUNDLE", "com.tovanel.reader\n"}, {top + "/bin/"}, {top + "/bin/tovanel", program}};
}

// Every path under `root` with its content (or link target), for
// comparing trees.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const std::string name = item.path().lexically_relative(root).string();
    // Links are tested first because is_regular_file follows them: a link to icon.svg would
    // otherwise be recorded with the icon's content.
    if (item.is_symlink()) {
      tree[name] = "-> " + fs::read_symlink(item.path()).string();
    } else if (item.is_regular_file()) {
      std::ifstream in(item.path());
      tree[name] = std::string(std::istreambuf_iterator<char>(in), {});
    } else {
      tree[name] = "/";
    }
  }
  return tree;
}

class BundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time out of each other's
    // directories.
    root_ = fs::temp_directory_path() / ("bundle-test-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "Tovanel" / "bin");
    std::ofstream(root_ / "Tovanel" / "BUNDLE") << "com.tovanel.reader\n";
    std::ofstream(root_ / "Tovanel" / "bin" / "tovanel") << "old program";
    // A file made by ofstream has no execute bit, and without one the old bundle would not pass
    // IsBundle.
    fs::permissions(root_ / "Tovanel" / "bin" / "tovanel", fs::perms::owner_all);
    // No test archive holds this file, so its absence after an update shows that the bundle was
    // replaced and not merged.
    std::ofstream(root_ / "Tovanel" / "old-only") << "gone after an update";
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path bundle() const { return root_ / "Tovanel"; }
  // What lies beside the bundle: only the bundle itself, whatever happened.
  std::vector<std::string> Beside() const {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(root_)) names.push_back(item.path().filename().string());
    return names;
  }

  fs::path root_;
};

TEST(BundlePaths, CandidateIsTheDirectoryAboveBin) {
  EXPECT_EQ(BundleCandidate("/home/r/Apps/Tovanel/bin/tovanel"), fs::path("/home/r/Apps/Tovanel"));
  EXPECT_EQ(BundleCandidate("/usr/bin/tovanel"), fs::path("/usr"));  // ruled out by its missing BUNDLE
  // Refused by name alone: the executable's directory is "shell", not "bin".
  EXPECT_EQ(BundleCandidate("/work/build/native/shell/tovanel"), std::nullopt);
  EXPECT_EQ(BundleCandidate("/bin/tovanel"), fs::path("/"));
  EXPECT_EQ(BundleCandidate("tovanel"), std::nullopt);
}

TEST(BundlePaths, EntriesStayInsideTheirDirectory) {
  // Empty and "." components are skipped when looking for the top directory, so "./Tovanel/BUNDLE"
  // answers "Tovanel" and "./" answers nothing. Any ".." refuses the name, even in "Tovanel/a/..",
  // which would not leave the directory.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"Tovanel/bin/tovanel", "Tovanel"}, {"Tovanel/", "Tovanel"}, {"./Tovanel/BUNDLE", "Tovanel"},
      {"Tovanel/../../etc/passwd", std::nullopt}, {"../Tovanel", std::nullopt}, {"/etc/passwd", std::nullopt},
      {"", std::nullopt}, {"./", std::nullopt}, {"Tovanel/a/..", std::nullopt}};
  for (const auto& [name, top] : cases) {
    // The view points into `name`, so it is copied to a string only for the comparison.
    const std::optional<std::string_view> got = TopDirectoryOf(name);
    EXPECT_EQ(got ? std::optional<std::string>(std::string(*got)) : std::nullopt, top) << name;
  }
}

TEST_F(BundleTest, IsBundleNeedsTheMarkerAndAnExecutableProgram) {
  EXPECT_TRUE(IsBundle(bundle()));
  // Opening the file again truncates it, so the marker holds just the new identifier.
  std::ofstream(bundle() / "BUNDLE") << "org.other.app\n";
  EXPECT_FALSE(IsBundle(bundle()));
  std::ofstream(bundle() / "BUNDLE") << "com.tovanel.reader\n";
  fs::permissions(bundle() / "bin" / "tovanel", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(IsBundle(bundle()));
}

TEST_F(BundleTest, ReplacesTheBundleWholeAndLeavesNothingBeside) {
  // The archive's top directory differs from the installed one on purpose: the bundle must keep
  // its own path, "Tovanel", whatever the archive calls it.
  std::vector<Entry> entries = BundleEntries("Tovanel-0.5.15", "new program");
  entries.push_back({"Tovanel-0.5.15/share/"});
  entries.push_back({"Tovanel-0.5.15/share/icon.svg", "<svg/>"});
  entries.push_back({"Tovanel-0.5.15/share/link.svg", "", "icon.svg"});
  ReplaceBundle(bundle(), TarGz(entries));
  EXPECT_EQ(Tree(bundle()), (std::map<std::string, std::string>{{"BUNDLE", "com.tovanel.reader\n"},
                                                                 {"bin", "/"},
                                                                 {"bin/tovanel", "new program"},
                                                                 {"share", "/"},
                                                                 {"share/icon.svg", "<svg/>"},
                                                                 {"share/link.svg", "-> icon.svg"}}));
  EXPECT_TRUE(IsBundle(bundle()));
  // Both the temporary directory and the old bundle moved into it are gone.
  EXPECT_EQ(Beside(), std::vector<std::string>{"Tovanel"});
}

TEST_F(BundleTest, ABadArchiveLeavesTheBundleAsItWas) {
  const std::vector<std::uint8_t> good = TarGz(BundleEntries("T", "new"));
  std::vector<Entry> escape = BundleEntries("T", "new");
  // The bad entry comes after a complete bundle, here and in the next archives, so the refusal
  // comes when good files are already unpacked. They must go with the temporary directory.
  escape.push_back({"T/../../escaped", "x"});
  std::vector<Entry> two = BundleEntries("T", "new");
  two.push_back({"U/file", "x"});
  std::vector<Entry> fifo = BundleEntries("T", "new");
  fifo.push_back({"T/pipe", "", "", true});
  const fs::path elsewhere = root_ / "Elsewhere";
  // A real bundle for the last case to link to. It would pass IsBundle through the link, so only
  // the symlink check in ReplaceBundle can refuse it.
  fs::copy(bundle(), elsewhere, fs::copy_options::recursive);
  std::vector<Entry> through_link = BundleEntries("T", "new");
  // The link itself is a permitted entry. It is the next one, whose path runs through it, that
  // must fail.
  through_link.push_back({"T/out", "", "/tmp"});
  through_link.push_back({"T/out/planted", "x"});
  const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cases = {
      {"truncated", std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2)},
      {"not gzip", std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'}},
      {"empty", TarGz({})},
      {"no marker", TarGz({{"T/"}, {"T/bin/tovanel", "new"}})},
      {"path outside", TarGz(escape)},
      {"absolute path", TarGz({{"/tmp/T/BUNDLE", "com.tovanel.reader\n"}})},
      {"two top directories", TarGz(two)},
      {"a FIFO", TarGz(fifo)},
      {"a write through a link", TarGz(through_link)},
      {"a link to a bundle elsewhere", TarGz({{"T", "", elsewhere.string()}})},
  };
  // Taken once, before the first case, so a change made by one case would also show in those after
  // it.
  const auto before = Tree(bundle());
  for (const auto& [what, archive] : cases) {
    EXPECT_THROW(ReplaceBundle(bundle(), archive), UpdateError) << what;
    EXPECT_EQ(Tree(bundle()), before) << what;
    std::vector<std::string> beside = Beside();
    // Directory iteration has no set order, so the names are sorted before comparing. A leftover
    // ".Tovanel.update-" directory would appear here as a third name.
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"Elsewhere", "Tovanel"})) << what;
  }
  EXPECT_FALSE(fs::exists("/tmp/planted"));
}

TEST_F(BundleTest, AnArchiveLargerUnpackedThanItsLimitIsRefused) {
  const auto before = Tree(bundle());
  std::vector<Entry> entries = BundleEntries("T", "new");
  entries.push_back({"T/big", std::string(4096, 'x')});
  // The limit counts unpacked bytes: the marker's 19, the program's 3 and 4096 more make 4118,
  // over 1024, however small the run of "x" compresses.
  EXPECT_THROW(ReplaceBundle(bundle(), TarGz(entries), {.max_bytes = 1024}), UpdateError);
  // The archive has five entries, so the fourth, T/bin/tovanel, is the one refused.
  EXPECT_THROW(ReplaceBundle(bundle(), TarGz(entries), {.max_entries = 3}), UpdateError);
  EXPECT_EQ(Tree(bundle()), before);
  // The same archive passes under the default limits, which shows that the limits alone caused the
  // two refusals.
  EXPECT_NO_THROW(ReplaceBundle(bundle(), TarGz(entries)));
}

}  // namespace
}  // namespace tovanel::shell
