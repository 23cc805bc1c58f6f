/*
 * Checks the queries against a real store, real commands and an in-memory device. Each test starts
 * from the state AfterRestore leaves, with one identity held in `me`, and adds to it through
 * commands or by importing raw log lines. Importing gives a test control over ids, order keys and
 * times that the commands would choose themselves. The expected values cover ordering, deleted and
 * orphaned objects, and the exact text of the exports.
 */
#include "queries/queries.h"

#include <gtest/gtest.h>

#include "commands/commands.h"
#include "state/runners.h"
#include "state/testing.h"

namespace tovanel {
namespace {

class QueriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before `me` is read: front() needs at least one identity to exist.
    commands.AfterRestore();
    me = TextField(*queries.AllIdentities().front(), "id");
  }
  std::vector<std::string> Ids(const std::vector<const FoldedObject*>& objects) {
    std::vector<std::string> out;
    for (const FoldedObject* o : objects) out.push_back(TextField(*o, "id"));
    return out;
  }
  // Writes one raw create line for a note. The clock moves on with each call, so no two lines of a
  // test share a time; the first gets 101.
  std::string Note(const std::string& id, const std::string& fields) {
    return std::to_string(++time) + "/notes/" + id + "/create/v1 {" + fields + "}";
  }

  // The order of these members matters: the store takes the device, the queries take the store,
  // and the commands take both, so each is built after what it refers to.
  MemoryDevice device;
  MultipleEventStore state{"tovanelbooks", "v1", Runners(), device};
  Queries queries{state};
  Commands commands{state, queries};
  std::string me;
  int time = 100;
};

TEST_F(QueriesTest, NotesForChapterStayInTheirChapterInVerseOrder) {
  auto anchor = [](int verse, int offset) {
    return "\"anchor\":{\"translation\":\"kjv\",\"start\":{\"ref\":\"john.1." + std::to_string(verse) +
           "\",\"offset\":" + std::to_string(offset) + "},\"end\":{\"ref\":\"john.1." + std::to_string(verse) +
           "\",\"offset\":90},\"quote\":\"\"}";
  };
  // The lines are out of verse order on purpose, and john.10.1 is there to catch a prefix match
  // that ignores the point.
  state.ImportRaw(me, Note("ten", R"("ref":"john.10.1","body":"x")") + "\n" +
                          Note("late", "\"ref\":\"john.1.2\"," + anchor(2, 30)) + "\n" +
                          Note("early", "\"ref\":\"john.1.2\"," + anchor(2, 4)) + "\n" +
                          Note("whole", R"("ref":"john.1.2","body":"verse")") + "\n" +
                          Note("one", R"("ref":"john.1.1","body":"v1")") + "\n" +
                          Note("eleven", R"("ref":"john.1.11","body":"v11")"));
  // "whole" has no anchor and counts as offset 0, ahead of "early" at 4 and "late" at 30; verse 11
  // follows verse 2 because verses compare as numbers.
  EXPECT_EQ(Ids(queries.NotesForChapter(me, "john.1")),
            (std::vector<std::string>{"one", "whole", "early", "late", "eleven"}));
  EXPECT_EQ(Ids(queries.NotesForChapter(me, "john.10")), (std::vector<std::string>{"ten"}));
  state.ImportRaw(me, std::to_string(++time) + "/notes/whole/delete/v1 {}");
  EXPECT_EQ(Ids(queries.NotesForChapter(me, "john.1")), (std::vector<std::string>{"one", "early", "late", "eleven"}))
      << "a deleted note is left out";
  EXPECT_TRUE(queries.NotesForChapter("", "john.1").empty()) << "no identity reads nothing";
}

TEST_F(QueriesTest, NotesForStoryOrdersByKeyThenIdAndTakesInOrphans) {
  // The seeded study's id is "notes-" and the identity's id, so these notes name the default study
  // outright.
  std::string home = "notes-" + me;
  state.ImportRaw(me, Note("b", "\"storyId\":\"" + home + "\",\"order\":\"W\"") + "\n" +
                          Note("a", "\"storyId\":\"" + home + "\",\"order\":\"W\"") + "\n" +
                          Note("first", "\"storyId\":\"" + home + "\",\"order\":\"V\"") + "\n" +
                          Note("orphan", R"("storyId":"gone-elsewhere","order":"X")"));
  // "V" comes before "W", the two notes on "W" fall back to their ids, and the orphan joins under
  // its own key "X".
  EXPECT_EQ(Ids(queries.NotesForStory(me, "")), (std::vector<std::string>{"first", "a", "b", "orphan"}));
  // Deleted on another device before this one refiled it: read as home.
  state.ImportRaw(me, "1/stories/other/create/v1 {\"name\":\"O\"}\n" + Note("o1", R"("storyId":"other","order":"V")") +
                          "\n" + std::to_string(++time) + "/stories/other/delete/v1 {}");
  // The four notes from before and o1, whose study "other" is deleted by now.
  EXPECT_EQ(Ids(queries.NotesForStory(me, home)).size(), 5u);
}

TEST_F(QueriesTest, StudiesAndAddons) {
  commands.AddStory(me, Json{{"name", "apple"}});
  commands.AddStory(me, Json{{"name", "Apple"}});
  // The seeded study and the two just added.
  EXPECT_EQ(queries.AllStories(me).size(), 3u);
  EXPECT_EQ(TextField(*queries.AllStories(me)[1], "name"), "apple") << "creation order; the page sorts by name";
  EXPECT_TRUE(queries.IsInstalled(me, "kjv"));
  EXPECT_TRUE(queries.InstalledAddons(me, std::string("strongs")).empty());
  EXPECT_EQ(queries.InstalledAddons(me).size(), 1u);
}

TEST_F(QueriesTest, DefaultStoryWithoutNamesWhereADeletedStudysNotesGo) {
  const std::string seeded = "notes-" + me;
  commands.AddStory(me, Json{{"name", "Psalms"}});
  const std::string psalms = TextField(*queries.AllStories(me)[1], "id");
  EXPECT_EQ(TextField(*queries.DefaultStoryWithout(me, psalms), "id"), seeded);
  // With the seeded study left out, the added one is all that remains to take over.
  EXPECT_EQ(TextField(*queries.DefaultStoryWithout(me, seeded), "id"), psalms) << "the default going hands on";
  commands.SetDefaultStory(me, psalms);
  EXPECT_EQ(TextField(*queries.DefaultStoryWithout(me, seeded), "id"), psalms);
  commands.DeleteStory(me, psalms);
  // Only the seeded study is still live here, and it is the one excluded.
  EXPECT_EQ(queries.DefaultStoryWithout(me, seeded), nullptr) << "none left: the command seeds \"My notes\"";
}

TEST_F(QueriesTest, StoryToShareCarriesOnlyTheStudy) {
  commands.AddNote(me, Json{{"ref", "john.1.1"}, {"body", "in the beginning"}});
  commands.AddNote(me, Json{{"body", "", },
                            {"anchor", Json::parse(R"({"translation":"kjv","start":{"ref":"john.1.3","offset":0},
                                "end":{"ref":"john.1.3","offset":4},"quote":"All"})")}});
  Json shared = queries.StoryToShare(me, "notes-" + me);
  std::string dump = Dump(shared);
  // The text before the notes is compared whole, so an extra field or another field order would
  // fail.
  EXPECT_EQ(dump.substr(0, dump.find("\"notes\"")), "{\"id\":\"notes-" + me + "\",\"name\":\"My notes\",");
  ASSERT_EQ(shared["notes"].size(), 2u);
  // The exact text also shows that a note without an anchor has no anchor key, not a null one.
  EXPECT_EQ(Dump(shared["notes"][0]), "{\"id\":\"" + TextField(shared["notes"][0], "id") +
                                                         "\",\"ref\":\"john.1.1\",\"body\":\"in the beginning\",\"order\":\"V\"}");
  EXPECT_FALSE(shared["notes"][0].contains("anchor"));
  EXPECT_EQ(shared["notes"][1]["anchor"]["quote"], "All");
  EXPECT_TRUE(queries.StoryToShare(me, "nothing").is_null());
}

// A log that exists but holds no events and a log that is not held both give empty text.
TEST_F(QueriesTest, EventsToFileOfAnEmptyLogIsEmpty) {
  state.CreateDB("empty");
  EXPECT_EQ(queries.EventsToFile("empty"), "");
  EXPECT_EQ(queries.EventsToFile("not-here"), "");
}

TEST_F(QueriesTest, EventsToCarryLeavesAnUntouchedSeedBehind) {
  commands.AddNote(me, Json{{"ref", "john.1.1"}, {"body", "carried"}});
  commands.AddIdentity(Json{{"name", "Account"}});
  // AllIdentities goes by creation time, so the identity just added is the last.
  std::string into = TextField(*queries.AllIdentities().back(), "id");
  std::string carried = queries.EventsToCarry(me, into);
  EXPECT_EQ(carried.find("\n"), std::string::npos) << "one line: the note, and no line for the seeded study";
  EXPECT_NE(carried.find("\"storyId\":\"notes-" + into + "\""), std::string::npos);
  // Rebuilds the key of the note's create event from the device's clock to compare it with the
  // carried line.
  std::string key = std::to_string(device.now) + "/notes/" + TextField(*queries.NotesForStory(me, "")[0], "id") + "/create/v1 ";
  EXPECT_EQ(carried.substr(0, key.size()), key) << "keys never change";
  state.ImportRaw(into, carried);
  EXPECT_EQ(queries.NotesForStory(into, "").size(), 1u);
  // The first carry was already imported into `into`; carrying again must give identical text.
  EXPECT_EQ(queries.EventsToCarry(me, into), carried) << "the same text the second time";

  // The rename is a second event on the seeded study, so it no longer counts as untouched: its
  // events travel too and the note keeps its storyId.
  commands.RenameStory(me, "notes-" + me, "Kept");
  carried = queries.EventsToCarry(me, into);
  EXPECT_NE(carried.find("/stories/notes-" + me + "/create/v1"), std::string::npos);
  EXPECT_NE(carried.find("/stories/notes-" + me + "/rename/v1"), std::string::npos);
  EXPECT_NE(carried.find("\"storyId\":\"notes-" + me + "\""), std::string::npos) << "notes unchanged";
  // Identities and addons stay behind in either case.
  EXPECT_EQ(carried.find("identities"), std::string::npos);
  EXPECT_EQ(carried.find("addons"), std::string::npos);
}

}  // namespace
}  // namespace tovanel
