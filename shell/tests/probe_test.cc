/*
 * Checks the way of a probe report from a percent-encoded path to repaired text, and from there to
 * a stream and a file. The decoding tests run through tables of input and expected output. The
 * publishing tests share a fixture that gives each one a home folder and a temporary stream, which
 * Printed and Saved read back.
 */
#include "probe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "percent.h"

namespace tovanel::shell {
namespace {

namespace fs = std::filesystem;

TEST(ReportFromPathTest, DecodesLenientlyAndRepairsUtf8) {
  struct Case {
    std::string_view path;
    std::string_view report;
  };
  // In "%%41" the first "%" is followed by "%4", which is not two hex digits, so it stays, and
  // "%41" then decodes to "A".
  const Case cases[] = {
      {"/origin%3Dtovanel%3A%2F%2Flocalhost%0AlocalStorage%3Dtrue",
       "origin=tovanel://localhost\nlocalStorage=true"},
      {"///a", "a"},                       // every leading "/" goes
      {"a/%2Fb", "a//b"},
      {"100%", "100%"},                    // "%" not followed by two hex digits stays
      {"%4", "%4"},
      {"%zz%4g", "%zz%4g"},
      {"%%41", "%A"},
      {"%e2%9C%93", "\xE2\x9C\x93"},       // either case of hex digit
      {"%FF", "\xEF\xBF\xBD"},             // invalid UTF-8 becomes U+FFFD
      {"a%C3", "a\xEF\xBF\xBD"},           // truncated sequence
      {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"%F0%9F%93%96", "\xF0\x9F\x93\x96"},
      {"", ""},
  };
  for (const auto& [path, report] : cases) EXPECT_EQ(ReportFromPath(path), report) << path;
}

TEST(ValidUtf8Test, ReplacesEachMaximalInvalidSubpart) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  // E2 9C is a good start of a sequence, so it yields one replacement. F4 cannot be followed by
  // 90, so F4 is replaced alone and each of the three bytes after it again: four in all.
  const Case cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong: lead byte never valid
      {"\xE2\x9C", "\xEF\xBF\xBD"},               // one replacement for a cut sequence
      {"\xE2\x9Cx", "\xEF\xBF\xBDx"},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
      {"\x80", "\xEF\xBF\xBD"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ValidUtf8(in), out);
}

class PublishReportTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs at the same time out of each other's folder.
    home_ = fs::temp_directory_path() / ("probe-home-" + std::to_string(::getpid()));
    fs::create_directories(home_);
    out_ = std::tmpfile();
  }
  void TearDown() override {
    std::fclose(out_);
    // One test takes away write permission, without which the folder's contents could not be
    // removed.
    fs::permissions(home_, fs::perms::owner_all);
    fs::remove_all(home_);
  }
  std::string Printed() {
    // Goes back to the start for reading. Reading then ends at the end of the file, so a later
    // report is appended and the next call sees both.
    std::rewind(out_);
    std::string text;
    // An int, so that EOF stays distinct from the byte 0xFF.
    for (int c; (c = std::fgetc(out_)) != EOF;) text += static_cast<char>(c);
    return text;
  }
  std::string Saved() {
    std::ifstream in(home_ / "probe-report.txt", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path home_;
  std::FILE* out_ = nullptr;
};

TEST_F(PublishReportTest, PrintsWithHeadingAndSavesWithout) {
  { std::ofstream(home_ / "probe-report.txt") << "an older, longer report\n"; }
  // The file already holds a longer text, so a write that did not truncate it would leave a tail
  // behind.
  PublishReport("origin=tovanel://localhost\nlocalStorage=true", home_.c_str(), out_);
  EXPECT_EQ(Printed(), "--- webview probe ---\norigin=tovanel://localhost\nlocalStorage=true\n");
  EXPECT_EQ(Saved(), "origin=tovanel://localhost\nlocalStorage=true");
}

TEST_F(PublishReportTest, WithoutHomeOnlyPrints) {
  PublishReport("a=1", nullptr, out_);
  EXPECT_EQ(Printed(), "--- webview probe ---\na=1\n");
  EXPECT_FALSE(fs::exists(home_ / "probe-report.txt"));
}

TEST_F(PublishReportTest, AnUnwritableHomeIsIgnored) {
  fs::permissions(home_, fs::perms::owner_read | fs::perms::owner_exec);
  // Only the printed text is checked, so the test also holds for root, whom the permissions do not
  // stop.
  PublishReport("a=1", home_.c_str(), out_);
  EXPECT_EQ(Printed(), "--- webview probe ---\na=1\n");
  PublishReport("b=2", (home_ / "missing").c_str(), out_);
  EXPECT_EQ(Printed(), "--- webview probe ---\na=1\n--- webview probe ---\nb=2\n");
}

}  // namespace
}  // namespace tovanel::shell
