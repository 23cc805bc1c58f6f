/*
 * Holds CompactValue and FoldedObject to the JSON they stand for: what they answer from compact
 * text is compared with expected values and with what the general parser reads from the same text.
 * SplitCompactRecord supplies the fields of an object, which are then set, replaced and erased
 * before the written result is checked.
 */
#include "state/folded_object.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tovanel {
namespace {

TEST(CompactValueTest, AnswersAsTheValueWould) {
  struct Case {
    const char* text;
    bool is_text, is_number;
    std::string as_text;
    double number;
    bool truthy;
  };
  // The text "0" is truthy and the number 0 is not, as in a script. The raw literals keep a
  // backslash and the n after it as two characters, so Text has to unescape them.
  const std::vector<Case> cases = {
      {"", false, false, "", 0, false},  // no value at all
      {"null", false, false, "", 0, false},
      {"false", false, false, "", 0, false},
      {"true", false, false, "", 0, true},
      {R"("")", true, false, "", 0, false},
      {R"("0")", true, false, "0", 0, true},
      {R"("john.3.16")", true, false, "john.3.16", 0, true},
      {R"("say \"hi\"\n")", true, false, "say \"hi\"\n", 0, true},
      {"0", false, true, "", 0, false},
      {"-0.0", false, true, "", 0, false},
      {"1700000000000", false, true, "", 1700000000000, true},
      {"-2.5", false, true, "", -2.5, true},
      {"1e3", false, true, "", 1000, true},
      {"{}", false, false, "", 0, true},
      {"[]", false, false, "", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CompactValue value{std::string_view(c.text)};
    EXPECT_EQ(value.absent(), std::string_view(c.text).empty());
    EXPECT_EQ(value.is_text(), c.is_text);
    EXPECT_EQ(value.is_number(), c.is_number);
    EXPECT_EQ(value.Text(), c.as_text);
    EXPECT_EQ(value.Number(), c.number);
    EXPECT_EQ(value.Truthy(), c.truthy);
    // The empty text is not valid JSON and would make parse throw, so null is expected directly.
    EXPECT_EQ(value.ToJson(), c.text[0] ? Json::parse(c.text) : Json());
  }
}

TEST(CompactValueTest, PlainTextOnlyForTextsWithoutEscapes) {
  EXPECT_EQ(CompactValue(R"("notes-1")").PlainText(), "notes-1");
  // An empty text is still a found value, unlike the cases below that give nothing.
  EXPECT_EQ(CompactValue(R"("")").PlainText(), "");
  EXPECT_FALSE(CompactValue(R"("a\"b")").PlainText()) << "the written form is not the text";
  EXPECT_FALSE(CompactValue("12").PlainText());
  EXPECT_FALSE(CompactValue().PlainText());
}

TEST(FoldedObjectTest, KeepsFieldsInFirstOrderAndWritesThemAsTheRecord) {
  CompactFields data;
  ASSERT_TRUE(SplitCompactRecord(R"({"ref":"john.1.1","body":"a \"quote\"","anchor":{"start":{"offset":4}}})", data));
  FoldedObject note;
  note.SetAll(data);
  note.Set("id", R"("n1")");
  note.Set("body", R"("changed")");  // in its place, not after the others
  note.Set("createdAt", "5");
  // With ref gone body leads, and erasing a name that is not there leaves the rest untouched.
  note.Erase("ref");
  note.Erase("missing");
  EXPECT_EQ(Dump(note), R"({"body":"changed","anchor":{"start":{"offset":4}},"id":"n1","createdAt":5})");
  EXPECT_EQ(ToJson(note), Json::parse(Dump(note)));
  EXPECT_TRUE(note.Has("anchor"));
  EXPECT_FALSE(note.Has("ref"));
  EXPECT_EQ(TextField(note, "id"), "n1");
  EXPECT_EQ(TextField(note, "createdAt"), "") << "not a text";
  EXPECT_EQ(CreatedAt(note), 5);
  EXPECT_FALSE(IsDeleted(note));
  note.Set("_deleted", "true");
  EXPECT_TRUE(IsDeleted(note));

  // Fields laid over an object that has some: each replaces its own.
  CompactFields more;
  ASSERT_TRUE(SplitCompactRecord(R"({"createdAt":7,"extra":null})", more));
  // createdAt goes from 5 to 7 in its place, while extra is new and lands after _deleted; its null
  // is kept as a field.
  note.SetAll(more);
  EXPECT_EQ(Dump(note), R"({"body":"changed","anchor":{"start":{"offset":4}},"id":"n1","createdAt":7,"_deleted":true,"extra":null})");
  EXPECT_EQ(Dump(FoldedObject()), "{}");
}

}  // namespace
}  // namespace tovanel
