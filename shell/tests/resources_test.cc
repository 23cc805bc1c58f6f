/*
 * Checks the table of site files built into the program against the folder it was made from: its
 * keys, contents and script digests, how a path is resolved to an entry, and how an entry is
 * served. The tests read one shared fixture table. The global allocation functions are replaced
 * here for the whole test program, so that one test can show that resolving a path takes no heap
 * memory.
 */
#include "resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Counts allocations while `counting` is set, to show that lookups make none.
namespace {
// Neither variable is synchronised, so counting makes sense only while no other thread allocates.
// The count is not reset; a second counting test would have to do that itself.
bool counting = false;
int allocations = 0;
}  // namespace

// The standard array and nothrow forms of new end up here too, so they are counted as well.
// malloc(0) may answer null, so at least one byte is asked for and null means only that memory ran
// out.
void* operator new(std::size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Both forms are replaced because the compiler may call either, and memory from malloc has to go
// back through free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace tovanel::shell {

// The table built by restable from shell/tests/site.
const ResourceTable& FixtureResources();

namespace {

namespace fs = std::filesystem;

std::string ReadSiteFile(std::string_view key) {
  // The leading "/" is cut off because joining a path with an absolute one discards the left side.
  // The key must not be empty, or substr throws.
  std::ifstream in(fs::path(TOVANEL_FIXTURE_SITE) / key.substr(1), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ResourceTableTest, HoldsEveryApplicationFileAndNoTests) {
  // The vectors are compared in order, so this also pins the sorting by bytes: "/guide.html" comes
  // before "/guide/index.html" because "." is 0x2e and "/" is 0x2f.
  std::vector<std::string_view> keys;
  for (const Resource& r : FixtureResources().entries) keys.push_back(r.key);
  EXPECT_EQ(keys, (std::vector<std::string_view>{
                      "/.nojekyll", "/a b.txt", "/app.js", "/bible/kjv/john.jsonz", "/guide.html",
                      "/guide/index.html", "/index.html", "/lib/x.mjs", "/notes/index.html", "/readme",
                      "/readme.html", "/styles.css"}));
}

TEST(ResourceTableTest, EveryEntryIsFoundByItsKeyAndInflatesToTheFile) {
  const ResourceTable& table = FixtureResources();
  for (const Resource& r : table.entries) {
    SCOPED_TRACE(r.key);
    // Comparing addresses demands the table's own entry, not an equal one, so two entries with the
    // same key would fail here.
    EXPECT_EQ(table.find(r.key), &r);
    EXPECT_EQ(Inflate(r), ReadSiteFile(r.key));
  }
}

TEST(ResourceTableTest, FindsNothingButWholeKeys) {
  const ResourceTable& table = FixtureResources();
  // The last key is the 11 characters of "/index.html" and a NUL, 12 in all: the length of the
  // view counts, not a terminator.
  for (std::string_view key : std::initializer_list<std::string_view>{"", "/", "index.html", "/index.htm", "/index.html/", "/INDEX.HTML",
                               "/bible/kjv/john.json", "/e2e/drive.js", "/src/speed.bench.js",
                               std::string_view("/index.html\0", 12)}) {
    EXPECT_EQ(table.find(key), nullptr) << key;
  }
}

TEST(ResourceTableTest, DigestsEveryScriptAsACspSource) {
  const auto digests = FixtureResources().script_digests;
  // Stops the test on a wrong count, since the lines below index into the digests.
  ASSERT_EQ(digests.size(), 2u);
  EXPECT_EQ(digests[0].key, "/app.js");
  // The single quotes belong to the value, as a Content-Security-Policy source requires them.
  EXPECT_EQ(digests[0].source, "'sha256-ogmL2SsQv4uBbSS3VWsc6MSah50TBIkGXvEFHBfgQvY='");
  EXPECT_EQ(digests[1].key, "/lib/x.mjs");
  EXPECT_EQ(digests[1].source, "'sha256-otyb3vXh/qJBEL+dhQqGHPJ1R3afmB70RqIlf9WhkG4='");
}

TEST(ResourceTableTest, DamagedStreamIsAnError) {
  const Resource& index = *FixtureResources().find("/index.html");
  // Two kinds of damage: here the stream holds one byte more than the size says, and below it
  // breaks off halfway while the size is right.
  const Resource short_size{index.key, index.compressed, index.size - 1};
  EXPECT_THROW(Inflate(short_size), std::runtime_error);
  const Resource truncated{index.key, index.compressed.first(index.compressed.size() / 2), index.size};
  EXPECT_THROW(Inflate(truncated), std::runtime_error);
}

TEST(ResolveTest, TriesThePathThenHtmlThenIndexThenTheStartPage) {
  struct Case {
    std::string_view path;
    std::string_view key;
  };
  const Case cases[] = {
      {"/readme", "/readme"},              // the path itself before ".html"
      {"/guide", "/guide.html"},           // ".html" before "/index.html"
      {"/notes", "/notes/index.html"},     //
      {"/notes/", "/notes/index.html"},    // a trailing "/" takes "index.html"
      {"/guide/", "/guide/index.html"},    //
      {"/", "/index.html"},                //
      {"", "/index.html"},                 //
      {"/missing", "/index.html"},         // anything else gets the start page
      {"/bible/kjv/mark.jsonz", "/index.html"},
      {"/e2e/drive.js", "/index.html"},    // tests are not served
      {"/bible/kjv/john.jsonz", "/bible/kjv/john.jsonz"},
  };
  for (const auto& [path, key] : cases) {
    const Resource* r = Resolve(FixtureResources(), path);
    // Must stop the test, because the next line dereferences the pointer.
    ASSERT_NE(r, nullptr) << path;
    EXPECT_EQ(r->key, key) << path;
  }
  const std::string long_path = "/" + std::string(5000, 'a');
  EXPECT_EQ(Resolve(FixtureResources(), long_path)->key, "/index.html");
}

TEST(ResolveTest, MakesNoAllocation) {
  const ResourceTable& table = FixtureResources();
  // Built before counting starts, since the string itself allocates. Its length would expose a
  // lookup that copies the path into a string.
  const std::string long_path = "/" + std::string(5000, 'a');
  counting = true;
  // The results are not checked here, because an expectation might allocate and spoil the count.
  // The paths end at different steps of the search: the path itself, ".html", "/index.html" and
  // the start page.
  for (std::string_view path : {"/readme", "/guide", "/notes", "/notes/", "/missing", "", "/"}) Resolve(table, path);
  Resolve(table, long_path);
  counting = false;
  EXPECT_EQ(allocations, 0);
}

TEST(ServeTest, AnswersBytesWithTheTypeOfTheFileName) {
  const SchemeResponse book = Serve(FixtureResources(), "/bible/kjv/john.jsonz");
  EXPECT_EQ(book.status, 200);
  EXPECT_EQ(book.content_type, "application/octet-stream");
  EXPECT_EQ(book.body, ReadSiteFile("/bible/kjv/john.jsonz"));  // the gzip bytes, as stored

  const SchemeResponse start = Serve(FixtureResources(), "/");
  EXPECT_EQ(start.content_type, "text/html; charset=utf-8");
  EXPECT_EQ(start.body, ReadSiteFile("/index.html"));

  // The path arrives percent-encoded, and "%20" must become a space before the lookup to reach the
  // key "/a b.txt".
  EXPECT_EQ(Serve(FixtureResources(), "/a%20b.txt").body, "a b\n");
  EXPECT_EQ(Serve(FixtureResources(), "/app.js").content_type, "text/javascript; charset=utf-8");
}

TEST(ContentTypeTest, ByFileName) {
  struct Case {
    std::string_view key;
    std::string_view type;
  };
  // The type comes from the name alone, so the keys need not be in the fixture table.
  // "/ICONS/ICON-512.PNG" shows that the extension's case does not matter, "/CNAME" that a name
  // without one can have a type.
  const Case cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/src/main.js", "text/javascript; charset=utf-8"},
      {"/vendor/preact.mjs", "text/javascript; charset=utf-8"},
      {"/styles.css", "text/css; charset=utf-8"},
      {"/bible/catalog.json", "application/json"},
      {"/bible/kjv/john.jsonz", "application/octet-stream"},
      {"/src/wasm/tovanel-core.wasm", "application/wasm"},
      {"/manifest.webmanifest", "application/manifest+json"},
      {"/icons/icon.svg", "image/svg+xml"},
      {"/icons/icon-192.png", "image/png"},
      {"/ICONS/ICON-512.PNG", "image/png"},
      {"/fonts/newsreader-latin-400-normal.woff2", "font/woff2"},
      {"/robots.txt", "text/plain; charset=utf-8"},
      {"/DESIGN.md", "text/markdown; charset=utf-8"},
      {"/fonts/newsreader.LICENSE", "text/plain; charset=utf-8"},
      {"/CNAME", "text/plain; charset=utf-8"},
      {"/.well-known/apple-app-site-association", "application/json"},
      {"/.gitignore", "application/octet-stream"},
  };
  for (const auto& [key, type] : cases) EXPECT_EQ(ContentTypeFor(key), type) << key;
}

}  // namespace
}  // namespace tovanel::shell
