/*
 * Checks the share payload from both sides. Studies built as records go through the encoder and
 * back, while hand-made wire records skip the encoder, which lets the tests reach shapes it would
 * not write. The limit tests mostly pair a value at the limit with one just past it, so a bound
 * that is off by one fails. The last tests build payloads whose compressed and inflated sizes
 * differ widely, to tell the two size limits apart.
 */
#include "share/share_link.h"

#include <gtest/gtest.h>

#include <string>

#include "share/base64url.h"
#include "share/deflate.h"

namespace tovanel {
namespace {

Json Anchor(const std::string& start, int from, const std::string& end, int to, const std::string& quote) {
  return {{"translation", "kjv"},
          {"start", {{"ref", start}, {"offset", from}}},
          {"end", {{"ref", end}, {"offset", to}}},
          {"quote", quote}};
}

Json Note(const std::string& id, const std::string& ref, const std::string& body, const std::string& order) {
  return {{"id", id}, {"ref", ref}, {"body", body}, {"order", order}};
}

Json Study(Json notes = Json::array()) {
  return {{"id", "study-1"}, {"name", "Romans road"}, {"notes", std::move(notes)}};
}

// A payload of any wire record, as a stranger could make one.
std::string Payload(const Json& wire) { return "s1." + Base64UrlEncode(DeflateRaw(Dump(wire))); }

// The id and name are valid here, so when a test changes just the notes, a refusal can come from
// nothing else.
Json Wire(Json notes) { return {{"i", "study-1"}, {"n", "Romans road"}, {"s", std::move(notes)}}; }

TEST(ShareLinkTest, RoundTrips) {
  // The empty body is allowed because the note has a verse and an anchor.
  Json anchored = Note("n2", "rom.3.23", "", "V");
  anchored["anchor"] = Anchor("rom.3.23", 4, "rom.3.23", 20, "all have sinned");
  const Json cases[] = {
      Study(),
      Study({Note("n1", "", "Read these in order.", "U")}),
      Study({Note("n1", "rom.6.23", "wages", "U"), anchored, Note("n3", "", "é ✝ 😀", "W")}),
  };
  // The cases cover no notes, a note on no verse, and a mix with an anchored note and text outside
  // ASCII, which must come back unchanged.
  for (const Json& study : cases) {
    const std::string payload = EncodeStory(study);
    // The tag is cut off first because its dot is not in the base64url alphabet.
    EXPECT_TRUE(payload.starts_with("s1.") && IsBase64Url(payload.substr(3))) << payload;
    EXPECT_EQ(DecodeStory(payload), study) << study.dump();
  }
}

// Each row replaces the whole note list of a valid study, and the valid rows show that their
// refused neighbours fail for the one detail that differs.
TEST(ShareLinkTest, RefusesEveryBrokenLimit) {
  const std::string anchor_ok = R"(["kjv","john.3.16",0,"john.3.16",5,"For God"])";
  struct Case {
    const char* what;
    std::string notes;  // the wire's "s"
    bool valid;
  } cases[] = {
      {"a note on no verse", R"([["a","","words","V"]])", true},
      {"a blank note on no verse", R"([["a","","  \n","V"]])", false},
      {"a clip on a verse", R"([["a","john.3.16","","V"]])", true},
      {"an upper-case book", R"([["a","John.3.16","x","V"]])", false},
      {"a ref that is no verse", R"([["a","john.3","x","V"]])", false},
      {"a good anchor", R"([["a","john.3.16","","V",)" + anchor_ok + "]]", true},
      {"an empty fifth element", R"([["a","john.3.16","","V",[]]])", true},
      {"an anchor on another verse", R"([["a","john.3.17","","V",)" + anchor_ok + "]]", false},
      {"a backwards anchor", R"([["a","john.3.16","","V",["kjv","john.3.16",5,"john.3.16",0,"For God"]]])", false},
      {"an anchor without its quote", R"([["a","john.3.16","","V",["kjv","john.3.16",0,"john.3.16",5]]])", false},
      {"an anchor with a field more", R"([["a","john.3.16","","V",["kjv","john.3.16",0,"john.3.16",5,"x",1]]])",
       false},
      {"an anchor across chapters", R"([["a","john.3.16","","V",["kjv","john.3.16",0,"john.4.1",5,"x"]]])", false},
      {"a quote past the normaliser's cut", R"([["a","john.3.16","","V",["kjv","john.3.16",0,"john.3.16",5,")" +
                                                 std::string(501, 'q') + R"("]]])",
       false},
      {"a quote at the cut", R"([["a","john.3.16","","V",["kjv","john.3.16",0,"john.3.16",5,")" +
                                   std::string(500, 'q') + R"("]]])",
       true},
      {"an id of 64", R"([[")" + std::string(64, 'a') + R"(","","x","V"]])", true},
      {"an id of 65", R"([[")" + std::string(65, 'a') + R"(","","x","V"]])", false},
      {"an id with a slash", R"([["a/b","","x","V"]])", false},
      {"an id with a dot", R"([["a.b","","x","V"]])", false},
      {"an empty id", R"([["","","x","V"]])", false},
      {"an order of 256", R"([["a","","x",")" + std::string(256, 'V') + R"("]])", true},
      {"an order of 257", R"([["a","","x",")" + std::string(257, 'V') + R"("]])", false},
      {"an order with a dash", R"([["a","","x","V-"]])", false},
      {"a number for a body", R"([["a","","x",1]])", false},
      {"three elements", R"([["a","","x"]])", false},
      {"six elements", R"([["a","","x","V",null,1]])", false},
  };
  for (const Case& c : cases) {
    const Json wire = Wire(Json::parse(c.notes, nullptr, false));
    // A mistyped literal would be refused by the decoder as well and could pass for an expected
    // refusal, so the table itself is checked first.
    ASSERT_FALSE(wire["s"].is_discarded()) << c.what;
    EXPECT_EQ(DecodeStory(Payload(wire)).has_value(), c.valid) << c.what;
  }
}

TEST(ShareLinkTest, RefusesABadStudy) {
  Json wire = Wire(Json::array());
  EXPECT_TRUE(DecodeStory(Payload(wire)));
  for (const char* id : {"", "a b", "x/y", "a.b"}) {
    wire["i"] = id;
    EXPECT_FALSE(DecodeStory(Payload(wire))) << id;
  }
  wire["i"] = std::string(64, 'Z');
  EXPECT_TRUE(DecodeStory(Payload(wire)));
  wire["i"] = std::string(65, 'Z');
  EXPECT_FALSE(DecodeStory(Payload(wire)));
  // The id was left too long above. Starting from a fresh record makes the name the one thing
  // under test.
  wire = Wire(Json::array());
  wire["n"] = std::string(1000, 'n');
  EXPECT_TRUE(DecodeStory(Payload(wire)));
  wire["n"] = std::string(1001, 'n');
  EXPECT_FALSE(DecodeStory(Payload(wire)));
  wire["n"] = 5;
  EXPECT_FALSE(DecodeStory(Payload(wire)));
  // This is valid JSON, but its top level is an array where the decoder needs an object.
  EXPECT_FALSE(DecodeStory(Payload(Json::array())));
  // The JSON is written by hand so that the lone byte 0xff reaches the parser inside the name.
  EXPECT_FALSE(DecodeStory("s1." + Base64UrlEncode(DeflateRaw("{\"i\":\"a\",\"n\":\"\xff\",\"s\":[]}"))))
      << "bad UTF-8";
  EXPECT_FALSE(DecodeStory("s1." + Base64UrlEncode(DeflateRaw("{\"i\":\"a\""))));
}

TEST(ShareLinkTest, CountsNotesUpToTheLimit) {
  Json notes = Json::array();
  // Each row is a valid note on no verse with a body, so the count alone decides the outcome.
  for (int i = 0; i < 1000; ++i) notes.push_back(Json::array({"n" + std::to_string(i), "", "x", "V"}));
  EXPECT_EQ(DecodeStory(Payload(Wire(notes)))->at("notes").size(), 1000u);
  // This makes 1001 notes, and the decoder refuses them all instead of keeping the first 1000.
  notes.push_back(Json::array({"last", "", "x", "V"}));
  EXPECT_FALSE(DecodeStory(Payload(Wire(notes))));
}

TEST(ShareLinkTest, RefusesBadTextAroundTheDeflate) {
  const std::string good = EncodeStory(Study());
  EXPECT_TRUE(DecodeStory(good));
  // These cover a missing or wrong tag, a tag with nothing after it, padding, a path left on the
  // end and a character from the ordinary base64 alphabet. The last one, AAAA, is good base64url
  // for three zero bytes, but they end inside the header of a stored block, so inflating fails.
  for (const std::string& bad : {std::string(), std::string("s1."), "s2." + good.substr(3), good.substr(3),
                                 good + "=", good + "/kjv/john/1", good.substr(0, good.size() - 1) + "+",
                                 std::string("s1.AAAA")}) {
    EXPECT_FALSE(DecodeStory(bad)) << bad;
  }
}

TEST(ShareLinkTest, MeasuresThePayloadBeforeDecodingIt) {
  // A valid stream of exactly the longest payload: empty stored blocks
  // (5 bytes each: header, length 0 and its complement) ahead of the
  // study's own final block, whose size a longer name adjusts.
  const std::size_t room = kMaxEncoded / 4 * 3;
  // The explicit length is needed because the block begins with zero bytes, where a plain C string
  // would end. The first byte leaves the final-block bit clear, so the inflater reads on.
  const std::string empty_block("\x00\x00\x00\xff\xff", 5);
  Json wire = Wire(Json::array());
  std::string last = DeflateRaw(Dump(wire));
  // The gap before the last part must be a multiple of five. Since 1572864 leaves 4 when divided
  // by five, the name grows until the compressed size leaves 4 as well; one more character need
  // not change that size, hence the loop.
  while ((room - last.size()) % empty_block.size() != 0) {
    wire["n"] = wire["n"].get<std::string>() + "!";
    last = DeflateRaw(Dump(wire));
  }
  std::string stream;
  stream.reserve(room);
  while (stream.size() + last.size() < room) stream += empty_block;
  const std::string text = Base64UrlEncode(stream + last);
  ASSERT_EQ(text.size(), kMaxEncoded);
  // The empty blocks inflate to nothing, so the JSON stays small and the inflate cap plays no
  // part.
  EXPECT_TRUE(DecodeStory("s1." + text)) << "at the limit";
  EXPECT_FALSE(DecodeStory("s1." + text + "A")) << "one past it";
}

TEST(ShareLinkTest, RefusesAStudyThatInflatesPastTheCap) {
  Json notes = Json::array();
  // The body is exactly kMaxBody units long and so within its own limit, but the JSON around it
  // takes the text past kMaxInflated.
  notes.push_back(Json::array({"a", "", std::string(kMaxInflated, 'x'), "V"}));
  const std::string payload = Payload(Wire(notes));
  // This shows the encoded length is far below its limit, so the refusal has to come later than
  // that test.
  EXPECT_LT(payload.size(), 10000u);
  EXPECT_FALSE(DecodeStory(payload));
}

}  // namespace
}  // namespace tovanel
