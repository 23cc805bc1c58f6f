#include "updater/updater.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "updater/manifest.h"

namespace tovanel::shell {
namespace {

TEST(Updater, LinesReadAsTheyArePrinted) {
  EXPECT_EQ(OfferLine("0.5.15", "0.5.14"), "manifest offers 0.5.15, running 0.5.14");
  EXPECT_EQ(NotInBundleLine("0.5.15", "/usr/bin/tovanel"), "0.5.15 not installed, /usr/bin/tovanel is not inside a bundle");
  EXPECT_EQ(InstalledLine("0.5.15", "/opt/Tovanel"), "installed 0.5.15 into /opt/Tovanel");
}

// A signed archive is installed only under the version its signature
// names, so an old signed release cannot pass for a new one.
TEST(Updater, TheSignatureMustNameTheOfferedVersion) {
  struct Case {
    std::string comment;
    std::string offered;
    std::string error;  // empty: accepted
  };
  for (const Case& c : std::vector<Case>{
           {"timestamp:1\tfile:t.tar.gz\tversion:0.5.15", "0.5.15", ""},
           {"timestamp:1\tfile:t.tar.gz\tversion:0.5.14", "0.5.15",
            "the release archive is signed as version 0.5.14, but the manifest offers 0.5.15"},
           {"timestamp:1\tfile:t.tar.gz\tversion:0.5.15+2", "0.5.15",
            "the release archive is signed as version 0.5.15+2, but the manifest offers 0.5.15"},
           {"timestamp:1\tfile:t.tar.gz\thashed", "0.5.15",
            "the release archive's signature names no version in its trusted comment"}}) {
    try {
      CheckSignedVersion(c.comment, c.offered);
      EXPECT_EQ(c.error, "") << c.comment;
    } catch (const UpdateError& e) {
      EXPECT_EQ(e.what(), c.error) << c.comment;
    }
  }
}

// The thread checks at once, prints a failure as one line, and ends
// promptly when the Updater goes, though its next check is hours away.
TEST(Updater, TheThreadChecksAtOnceAndStopsWhenTheUpdaterGoes) {
  std::FILE* log = std::tmpfile();
  ASSERT_NE(log, nullptr);
  std::string text;
  {
    Updater updater({.endpoint = "http://127.0.0.1:9/releases/{{target}}-{{arch}}.json", .running_version = "0.5.14"},
                    log);
    for (int i = 0; i < 500 && text.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      char line[256] = "";
      std::rewind(log);
      if (std::fgets(line, sizeof line, log) != nullptr) text = line;
    }
  }
  EXPECT_EQ(text, "updater: The configured updater endpoint must use a secure protocol like `https`.\n");
  std::fclose(log);
}

}  // namespace
}  // namespace tovanel::shell
