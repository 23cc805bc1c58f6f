/*
 * Drives the search engine through its public calls and compares its answers with fixed
 * expectations. FixtureBooks makes a small Bible as JSON, BooksFromJson turns it into loaded
 * books, and Indexed returns an engine over them; results then pass through ResultJson, so the
 * assertions read the JSON form and not the C++ structs. The cases depend on the exact wording and
 * verse numbers of the fixture, so an edit there can change totals, orders and marks further down.
 * Later cases feed a Snapshot back into Index, whole and damaged, and set the two book readers
 * against each other.
 */
#include "search/engine.h"
#include "search/result_json.h"

#include <gtest/gtest.h>

#include <string>

namespace tovanel::search {
namespace {

using nlohmann::json;

// A small Bible: a few real-looking verses among numbered filler verses, so
// that common words ("the", "and") are stop words as in a whole translation.
json FixtureBooks() {
  // Takes explicit verse numbers, so a chapter may start late or leave gaps, as John 3 does by
  // starting at verse 16.
  auto chapter = [](std::initializer_list<std::pair<int, const char*>> verses) {
    json c = json::array();
    for (const auto& [v, html] : verses) c.push_back({{"v", v}, {"html", html}});
    return c;
  };
  json gen = {{"id", "gen"}, {"name", "Genesis"}, {"aliases", {"gen", "gn"}}, {"chapters", json::array()}};
  json c1 = chapter({{1, "In the beginning God created the heaven and the earth."},
                     {2, "And Pharaoh said unto Joseph, I have dreamed a dream."},
                     {3, "And Isaac <i>loved</i> Esau, and the number of his days was told."},
                     {4, "Thorns also and thistles shall it bring forth to thee."}});
  // A heading has no "v", so the reader must skip it; the document count in
  // EmptyBeforeIndexAndStats would be one too high otherwise.
  c1.insert(c1.begin(), json{{"h", "THE FIRST BOOK OF MOSES"}, {"book", true}});
  gen["chapters"].push_back(c1);
  json num = {{"id", "num"}, {"name", "Numbers"}, {"aliases", {"num"}}, {"chapters", json::array()}};
  json filler = json::array();
  // These 200 verses outnumber the other 16, so a word they share, such as "the" or "them", occurs
  // in nearly the whole fixture.
  for (int v = 1; v <= 200; ++v) {
    filler.push_back({{"v", v}, {"html", "And the tribe " + std::to_string(v) + " of them that pitched by the river."}});
  }
  num["chapters"].push_back(filler);
  json mark = {{"id", "mark"}, {"name", "Mark"}, {"aliases", {"mark", "mk"}}, {"chapters", json::array()}};
  mark["chapters"].push_back(chapter({{1, "The beginning of the gospel of Jesus Christ."},
                                      {2, "And mark the perfect man, and behold the upright."},
                                      {3, "Thou shalt love thy neighbour."}}));
  json john = {{"id", "john"}, {"name", "John"}, {"aliases", {"john", "jn"}}, {"chapters", json::array()}};
  // Chapters are found by position, so all eleven slots must exist before 0, 2 and 10 are filled
  // as chapters 1, 3 and 11. The rest stay empty, which the "john 5" query relies on.
  for (int c = 1; c <= 11; ++c) john["chapters"].push_back(json::array());
  john["chapters"][0] = chapter({{1, "In the beginning was the Word."}});
  john["chapters"][2] = chapter({{16, "For God so loved the world, that he gave his only begotten Son."},
                                 {17, "For God sent not his Son into the world to condemn the world."},
                                 {18, "He that believeth on him is not condemned: God so loved."}});
  john["chapters"][10] = chapter({{33, "When Jesus saw her weeping, and the Jews also weeping, he wept."},
                                  {35, "Jesus wept."},
                                  {36, "Then said the Jews, Behold how he loved him!"}});
  json jude = {{"id", "jude"}, {"name", "Jude"}, {"aliases", {"jude"}}, {"chapters", json::array()}};
  jude["chapters"].push_back(chapter({{1, "Jude, the servant of Jesus Christ."}, {2, "Mercy unto you."}}));
  return json::array({gen, num, mark, john, jude});
}

// Engine cannot be copied, so this return depends on its move constructor or on the move being
// elided.
Engine Indexed() {
  Engine e;
  e.Index("fix", BooksFromJson(FixtureBooks()));
  return e;
}

std::vector<std::string> Refs(const json& r) {
  std::vector<std::string> out;
  for (const auto& v : r["results"]) out.push_back(v["ref"]);
  return out;
}

bool HasRef(const json& r, const std::string& ref) {
  const auto refs = Refs(r);
  return std::find(refs.begin(), refs.end(), ref) != refs.end();
}

// The fields are limit, offset and relevance in that order: the first 20 hits, best first.
SearchOptions Relevance() { return {20, 0, true}; }

TEST(Engine, EmptyBeforeIndexAndStats) {
  Engine e;
  // A search before Index is allowed and answers an empty result instead of failing.
  EXPECT_EQ(ResultJson(e.Search("love"))["total"], 0);
  EXPECT_EQ(e.Stats(), (json{{"docs", 0}, {"terms", 0}, {"words", 0}}));
  EXPECT_FALSE(e.Snapshot());
  Engine f = Indexed();
  EXPECT_EQ(f.Stats()["docs"], 4 + 200 + 3 + 1 + 3 + 3 + 2);  // headings are not documents
}

TEST(Engine, ReferencesAnswerTheirVerses) {
  Engine e = Indexed();
  json r = ResultJson(e.Search("jn 3:16"));
  EXPECT_EQ(Refs(r), std::vector<std::string>{"john.3.16"});
  EXPECT_EQ(r["reference"], (json{{"bookId", "john"}, {"book", "John"}, {"chapter", 3}, {"verse", 16}}));
  EXPECT_TRUE(r["notes"].empty());
  EXPECT_EQ(r["results"][0]["text"], "For God so loved the world, that he gave his only begotten Son.");
  // A verse listed by its reference carries no score in VerseResult; the JSON form shows that as
  // 0.
  EXPECT_EQ(r["results"][0]["score"], 0);

  EXPECT_EQ(Refs(ResultJson(e.Search("jn 3"))), (std::vector<std::string>{"john.3.16", "john.3.17", "john.3.18"}));
  r = ResultJson(e.Search("jn 3:99"));  // a verse the chapter lacks means the chapter
  EXPECT_EQ(r["total"], 3);
  // The reference drops its verse number along with the fallback, so a reader of the result sees
  // chapter 3 alone.
  EXPECT_FALSE(r["reference"].contains("verse"));
  EXPECT_EQ(Refs(ResultJson(e.Search("john 3:16-17"))), (std::vector<std::string>{"john.3.16", "john.3.17"}));
  EXPECT_EQ(ResultJson(e.Search("john 5"))["total"], 0);  // a chapter with no verses
  // Paging applies to passages too: limit 1 at offset 1 skips john.3.16 and gives the second of
  // the three verses.
  EXPECT_EQ(ResultJson(e.Search("jn 3", {1, 1, false}))["results"][0]["ref"], "john.3.17");
}

TEST(Engine, ReferenceWithWordsScopesTheBook) {
  Engine e = Indexed();
  json r = ResultJson(e.Search("john 3 love"));
  EXPECT_EQ(r["scope"], "john");
  EXPECT_EQ(r["reference"]["chapter"], 3);
  EXPECT_TRUE(HasRef(r, "john.11.36"));  // the whole book, not only chapter 3
  // gen.1.3 has "loved", which "love" finds in an unscoped search, so its absence shows that the
  // scope took effect.
  EXPECT_FALSE(HasRef(r, "gen.1.3"));
}

TEST(Engine, BookAtTheEdgeOfTheQuery) {
  Engine e = Indexed();
  struct Case {
    const char* query;
    json scope;
  };
  // "mark" is also a word in verse mark.1.2. With "in" before it the name sets the scope, while
  // the bare "mark love" leaves the scope null; "john love" is scoped even without "in".
  const Case cases[] = {
      {"love in john", "john"}, {"john love", "john"}, {"in mark love", "mark"}, {"mark love", nullptr},
  };
  for (const auto& c : cases) {
    json r = ResultJson(e.Search(c.query));
    EXPECT_EQ(r["scope"], c.scope) << c.query;
    EXPECT_GT(r["total"], 0) << c.query;
  }
  // "mark love" searches both words everywhere.
  EXPECT_TRUE(HasRef(ResultJson(e.Search("mark love ")), "mark.1.2"));
  // A scoped search that finds nothing answers the unscoped search.
  json r = ResultJson(e.Search("love in jude"));
  EXPECT_EQ(r["scope"], nullptr);
  EXPECT_TRUE(HasRef(r, "gen.1.3"));
}

TEST(Engine, BookNamesAndOrdinaryWords) {
  Engine e = Indexed();
  json r = ResultJson(e.Search("genesis"));
  EXPECT_EQ(r["reference"]["bookId"], "gen");
  EXPECT_EQ(r["total"], 0);  // the word itself is not in the text
  // The singular must not be taken for the book Numbers; it is searched as a word and finds "the
  // number of his days".
  r = ResultJson(e.Search("number"));
  EXPECT_EQ(r["reference"], nullptr);
  EXPECT_TRUE(HasRef(r, "gen.1.3"));
}

TEST(Engine, TypingCompletesTheLastWord) {
  Engine e = Indexed();
  EXPECT_TRUE(HasRef(ResultJson(e.Search("for god so lov")), "john.3.16"));
  EXPECT_TRUE(HasRef(ResultJson(e.Search("lov")), "mark.1.3"));  // "love" completes "lov"
  // The space after the word marks it as finished, so it is no longer completed to "love" and
  // nothing matches.
  EXPECT_EQ(ResultJson(e.Search("lov "))["total"], 0);
  // "th" completes to content words, not to the stop words "the", "that".
  json r = ResultJson(e.Search("th"));
  // "Thorns" and "thistles" bring in gen.1.4. The filler verse num.1.1 offers only "the", "them"
  // and "that", so it must stay out.
  EXPECT_TRUE(HasRef(r, "gen.1.4"));
  EXPECT_FALSE(HasRef(r, "num.1.1"));
}

TEST(Engine, RelevanceOrder) {
  Engine e = Indexed();
  json r = ResultJson(e.Search("jesus wept", Relevance()));
  // Both verses hold both words, but john.11.35 is nothing else and has them side by side, while
  // in john.11.33 they stand far apart in a longer verse.
  EXPECT_EQ(r["results"][0]["ref"], "john.11.35");
  EXPECT_EQ(r["results"][1]["ref"], "john.11.33");
  EXPECT_GT(r["results"][0]["score"].get<double>(), r["results"][1]["score"].get<double>());
  // Canonical order lists hits in book order with scores scaled to 1.
  r = ResultJson(e.Search("jesus wept"));
  EXPECT_EQ(Refs(r), (std::vector<std::string>{"john.11.33", "john.11.35"}));
  // The best hit need not come first in book order, so the maximum is taken over the whole page.
  double top = 0;
  for (const auto& v : r["results"]) top = std::max(top, v["score"].get<double>());
  EXPECT_DOUBLE_EQ(top, 1);
}

TEST(Engine, ModernWordsStemsAndTypos) {
  Engine e = Indexed();
  EXPECT_TRUE(HasRef(ResultJson(e.Search("you ")), "gen.1.4"));       // "you" finds "thee"
  EXPECT_FALSE(HasRef(ResultJson(e.Search("thee ")), "jude.1.2"));    // "thee" does not find "you"
  EXPECT_TRUE(HasRef(ResultJson(e.Search("condemn ")), "john.3.18"));  // stem group: condemned
  // Two letters are swapped in the query, yet the mark covers the word as the verse spells it:
  // "Pharaoh" starts after the four characters of "And " and ends before offset 11.
  json r = ResultJson(e.Search("pharoah "));
  EXPECT_EQ(Refs(r), std::vector<std::string>{"gen.1.2"});
  EXPECT_EQ(r["results"][0]["marks"], (json{{4, 11}}));
}

TEST(Engine, PhrasesKeepConsecutiveWords) {
  Engine e = Indexed();
  json r = ResultJson(e.Search("\"god so loved\""));
  EXPECT_EQ(Refs(r), (std::vector<std::string>{"john.3.16", "john.3.18"}));
  // The word outside the quotation marks is required as well: john.3.18 has the phrase but no
  // "world", and john.3.17 has "world" but no phrase.
  r = ResultJson(e.Search("\"god so loved\" world"));
  EXPECT_EQ(Refs(r), std::vector<std::string>{"john.3.16"});
  r = ResultJson(e.Search("\"so god loved\""));
  EXPECT_EQ(r["total"], 0);
}

TEST(Engine, MarksCountUtf16) {
  Engine e;
  json books = json::array({{{"id", "gen"}, {"name", "Genesis"}, {"chapters", {{{{"v", 1}, {"html", "\u2018Behold\u2019, the LORD\u2019s <i>garden</i>."}}}}}}});
  e.Index("x", BooksFromJson(books));
  json r = ResultJson(e.Search("lord garden "));
  ASSERT_EQ(r["total"], 1);
  // Each curly quote is one UTF-16 unit but three UTF-8 bytes, so the engine's byte offsets have
  // to be converted. In the plain text "LORD" begins at unit 14 and its mark runs through the ’s
  // to 20; "garden" follows at 21, with the italic tags not counted.
  EXPECT_EQ(r["results"][0]["marks"], (json{{14, 20}, {21, 27}}));
}

TEST(Engine, NotesRankBesideVerses) {
  Engine e = Indexed();
  e.IndexNotes(json::array({
      {{"id", "a"}, {"ref", "john.3.16"}, {"body", "Love given freely"}, {"quote", "so loved"}, {"storyName", "Study"}},
      {{"id", "b"}, {"ref", "gen.1.3"}, {"body", "Isaac's love"}, {"quote", ""}, {"storyName", "Love"}},
      {{"id", "c"}, {"ref", ""}, {"body", "love without a verse"}, {"quote", ""}, {"storyName", ""}},
      {{"id", "d"}, {"ref", "john.1.1"}, {"body", "nothing here"}, {"quote", ""}, {"storyName", ""}},
  }));
  json r = ResultJson(e.Search("love "));
  std::vector<std::string> ids;
  for (const auto& n : r["notes"]) ids.push_back(n["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"b", "a", "c"}));  // by verse position, then the rest
  // Each field of a note has its own marks. For note "a" the query finds "loved" at 3 to 8 of the
  // quote and "Love" at 0 to 4 of the body, and nothing in the story name.
  EXPECT_EQ(r["notes"][1]["marks"], (json{{"storyName", json::array()}, {"quote", {{3, 8}}}, {"body", {{0, 4}}}}));
  // A query that is only a reference brings no notes, even though note "a" is attached to that
  // very verse.
  EXPECT_TRUE(ResultJson(e.Search("jn 3:16"))["notes"].empty());
  // Re-indexing the Bible keeps the notes.
  e.Index("fix", BooksFromJson(FixtureBooks()));
  EXPECT_EQ(ResultJson(e.Search("love "))["notes"].size(), 3u);
}

TEST(Engine, AnyQueryAnswers) {
  Engine e = Indexed();
  // Covers empty and unbalanced quotation marks, very long input, bytes that are not UTF-8, a
  // chapter number beyond 64 bits, and U+0130, whose full lower-case form is two code points.
  const std::string cases[] = {
      "", " ", "\"", "\"\"", "\"\"\"", "!!!", "...", "in", "in in in", "jn", "jn 3:16 \"",
      std::string(5000, 'a'), std::string(3000, '"'), "\xff\xfe", "\U0001F600 love", "1 2 3 4 5 6",
      "jn 99999999999999999999:1", "love in", "\u0130\u03a3", "-", "john 3:16-", "a\u2019s",
  };
  for (const std::string& q : cases) {
    for (bool relevance : {false, true}) {
      json r;
      ASSERT_NO_THROW(r = ResultJson(e.Search(q, {20, 0, relevance}))) << q;
      EXPECT_TRUE(r["total"].is_number()) << q;
      // Total and page must agree whatever the query: with limit 20, a total of 3 means 3 results
      // and a total of 200 means 20.
      EXPECT_EQ(r["results"].size(), std::min<std::size_t>(20, r["total"].get<std::size_t>())) << q;
    }
  }
}

TEST(Engine, SavedIndexIsReusedWhenItFits) {
  Engine built = Indexed();
  const std::string saved = *built.Snapshot();
  Engine reused;
  EXPECT_TRUE(reused.Index("fix", BooksFromJson(FixtureBooks()), saved));
  EXPECT_EQ(reused.Stats(), built.Stats());
  for (const char* q : {"jesus wept", "lov", "pharoah ", "you ", "\"god so loved\""}) {
    // Scores are part of the compared JSON, so a loaded index has to rank with the same numbers as
    // a built one, not just find the same verses.
    EXPECT_EQ(ResultJson(reused.Search(q, Relevance())), ResultJson(built.Search(q, Relevance()))) << q;
    EXPECT_EQ(ResultJson(reused.Search(q)), ResultJson(built.Search(q))) << q;
  }
  // Saving a loaded index gives the same text again, so repeated saving and loading does not
  // drift.
  EXPECT_EQ(*reused.Snapshot(), saved);
}

TEST(Engine, DamagedSavedIndexIsRebuilt) {
  Engine built = Indexed();
  const json good = json::parse(*built.Snapshot());
  std::vector<std::string> damaged = {"", "not json", "[]", "null", "{\"v\":1}", good.dump().substr(0, 200)};
  // Spoils one key of an otherwise good snapshot, so each refusal can be traced to that key alone.
  auto with = [&](const char* key, json value) {
    json j = good;
    j[key] = std::move(value);
    damaged.push_back(j.dump());
  };
  with("v", 2);
  with("docs", good["docs"].get<int>() + 1);
  with("ms", "!!!!");
  // Cutting four characters removes three whole bytes and leaves valid base64, so the damage shows
  // only when the content is checked.
  with("ms", good["ms"].get<std::string>().substr(4));
  with("counts", json::array({"x", 1}));
  with("stems", json::array());
  with("df", json::array({"a", 1}));
  with("lower", json::array({"not-a-word"}));
  {
    // An older tokenizer: "thistles" was never seen.
    json j = good;
    // The list is flat, a word followed by its number, hence the step of two to look at words
    // only.
    auto& counts = j["counts"];
    for (std::size_t i = 0; i < counts.size(); i += 2) {
      if (counts[i] == "thistles") counts[i] = "thistle";
    }
    damaged.push_back(j.dump());
  }
  {
    // A document moved to another stem's postings.
    json j = good;
    std::string ms = j["ms"];
    // The swap keeps the length and the alphabet intact, so neither a size check nor base64
    // decoding can notice it.
    std::swap(ms[0], ms[8]);
    j["ms"] = ms;
    damaged.push_back(j.dump());
  }
  const json want = ResultJson(built.Search("jesus wept", Relevance()));
  for (const std::string& text : damaged) {
    Engine e;
    // False says the saved text was not used. The engine must still be ready, which the next check
    // confirms by comparing with a freshly built index.
    EXPECT_FALSE(e.Index("fix", BooksFromJson(FixtureBooks()), text)) << text.substr(0, 80);
    EXPECT_EQ(ResultJson(e.Search("jesus wept", Relevance())), want);
  }
}

TEST(Engine, BadBooksAreRefused) {
  // In order: not a list, a book that is not an object, a book without chapters, and a chapter
  // that is not a list.
  for (const char* text : {"{}", "[1]", "[{\"id\":\"x\"}]", "[{\"chapters\":[1]}]"}) {
    EXPECT_THROW(BooksFromJson(json::parse(text)), std::invalid_argument) << text;
  }
}

TEST(Engine, PackedBooksReadLikeJson) {
  // The alias 3 is not a string, and the second book has neither name nor aliases; both readers
  // must settle these the same way.
  const json table = json::parse(R"([{"id":"gen","name":"Genesis","aliases":["gn",3]},{"id":"jude"}])");
  // Genesis has 2 chapters; the first has 2 verses, number 1 with 4 units and number 2 with 3, and
  // the second has 0. Jude has 1 chapter with 1 verse, number 1 of length 0. "In é" is 4 units but
  // 5 bytes, so cutting by bytes would split the text wrongly.
  const std::vector<std::int32_t> shape = {2, 2, 1, 4, 2, 3, 0, 1, 1, 1, 0};
  const std::string text = "In \u00e9den";
  const auto packed = BooksFromPacked(table, shape, text);
  const auto parsed = BooksFromJson(json::parse(R"([
    {"id":"gen","name":"Genesis","aliases":["gn",3],
     "chapters":[[{"v":1,"html":"In \u00e9"},{"h":"x"},{"v":2,"html":"den"}],[]]},
    {"id":"jude","chapters":[[{"v":1,"html":""}]]}])"));
  ASSERT_EQ(packed.size(), parsed.size());
  for (std::size_t b = 0; b < packed.size(); ++b) {
    EXPECT_EQ(packed[b].info.id, parsed[b].info.id);
    EXPECT_EQ(packed[b].info.name, parsed[b].info.name);
    EXPECT_EQ(packed[b].info.aliases, parsed[b].info.aliases);
    EXPECT_EQ(packed[b].info.chapters, parsed[b].info.chapters);
    ASSERT_EQ(packed[b].chapters.size(), parsed[b].chapters.size());
    for (std::size_t c = 0; c < packed[b].chapters.size(); ++c) {
      ASSERT_EQ(packed[b].chapters[c].size(), parsed[b].chapters[c].size());
      for (std::size_t v = 0; v < packed[b].chapters[c].size(); ++v) {
        EXPECT_EQ(packed[b].chapters[c][v].verse, parsed[b].chapters[c][v].verse);
        EXPECT_EQ(packed[b].chapters[c][v].html, parsed[b].chapters[c][v].html);
      }
    }
  }
}

TEST(Engine, BadPackedBooksAreRefused) {
  // With a single book in the table, the first number of each shape is that book's chapter count.
  const json one = json::parse(R"([{"id":"gen"}])");
  // The emoji is two UTF-16 units, so a length of 1 would end inside it. Leftover text or shape is
  // refused just like a shortage, since either means the three parts do not belong together.
  const struct {
    json table;
    std::vector<std::int32_t> shape;
    std::string text;
  } cases[] = {
      {json::object(), {}, ""},             // the table is not a list
      {json::parse("[1]"), {0}, ""},        // a book is not an object
      {one, {}, ""},                        // the shape ends early
      {one, {-1}, ""},                      // a negative chapter count
      {one, {1, -1}, ""},                   // a negative verse count
      {one, {1, 1, 1, -2}, ""},             // a negative length
      {one, {1, 1, 1, 4}, "abc"},           // a length past the text
      {one, {1, 1, 1, 1}, "\U0001F600"},    // half a surrogate pair
      {one, {1, 1, 1, 2}, "abc"},           // text left over
      {one, {1, 1, 1, 3, 0}, "abc"},        // shape left over
      {one, {2147483647, 0}, ""},           // a count far past the shape
  };
  for (const auto& c : cases) {
    EXPECT_THROW(BooksFromPacked(c.table, c.shape, c.text), std::invalid_argument) << c.table.dump();
  }
}

}  // namespace
}  // namespace tovanel::search
