/*
 * Drives the commands against a store on a MemoryDevice and reads the outcome back through the
 * queries, the event counts and the order keys. The fixture lets AfterRestore create the first
 * identity, so each test starts from three recorded events: an identity, the default addon and a
 * default study whose id is notes- followed by the identity id. Cases that the commands would not
 * produce themselves, such as tied keys or loose notes, are written straight into the store, after
 * which a command has to cope with them.
 */
#include "commands/commands.h"

#include <gtest/gtest.h>

#include "state/default_story.h"
#include "state/runners.h"
#include "state/testing.h"

namespace tovanel {
namespace {

class CommandsTest : public ::testing::Test {
 protected:
  // The hook is set before AfterRestore because that call already records events, and the first
  // test expects to find them in tracked. The identity id is made during the same call, so me can
  // only be read afterwards.
  void SetUp() override {
    commands.on_track = [this](const std::string& identity, const Event& e) { tracked.push_back(identity + " " + std::string(e.key())); };
    commands.AfterRestore();
    me = TextField(*queries.AllIdentities().front(), "id");
  }
  std::size_t Events() { return state.FindAllEvents(me).size(); }
  // An empty study id reads the default study, so the answer of Bodies() changes once a test
  // points the identity at another study.
  std::vector<std::string> Bodies(const std::string& story = "") {
    std::vector<std::string> out;
    for (const FoldedObject* n : queries.NotesForStory(me, story)) out.push_back(TextField(*n, "body"));
    return out;
  }
  // The body is written last and replaces one already in extra. The answer is the new note's id,
  // taken from the recorded event.
  std::string Add(const std::string& body, Json extra = Json::object()) {
    extra["body"] = body;
    return std::string(commands.AddNote(me, extra).object_id());
  }
  // Only std::invalid_argument is caught, so an exception of another type escapes and fails the
  // test. The count is compared even when nothing was thrown, which shows whether a failed command
  // left a partial record behind.
  void ExpectFails(const std::function<void()>& act, const std::string& message) {
    std::size_t before = Events();
    try {
      act();
      ADD_FAILURE() << "no failure, expected " << message;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(e.what(), message);
    }
    EXPECT_EQ(Events(), before) << "nothing recorded";
  }
  // Does no ordering or range checks of its own, so a test can pass a backwards selection or an
  // offset out of range.
  static Json Anchor(std::string start, int from, std::string end, int to, std::string quote = "q") {
    return Json{{"translation", "kjv"},
                {"start", {{"ref", start}, {"offset", from}}},
                {"end", {{"ref", end}, {"offset", to}}},
                {"quote", quote}};
  }

  // Members are built in the order they are declared: the store takes the device, the queries take
  // the store and the commands take both. Reordering them would hand out references to objects not
  // yet built.
  MemoryDevice device;
  MultipleEventStore state{"tovanelbooks", "v1", Runners(), device};
  Queries queries{state};
  Commands commands{state, queries};
  std::vector<std::string> tracked;
  std::string me;
};

TEST_F(CommandsTest, FirstStartRecordsIdentityAddonAndStudy) {
  // All three events are expected to carry this one time, so the device's clock must stand still
  // through SetUp.
  const std::string t = std::to_string(device.now);
  EXPECT_EQ(tracked, (std::vector<std::string>{me + " " + t + "/identities/" + me + "/create/v1",
                                               me + " " + t + "/addons/kjv/install/v1",
                                               me + " " + t + "/stories/notes-" + me + "/create/v1"}))
      << "recorded in this order, each through the hook";
  std::string file = queries.EventsToFile(me);
  // The times are equal, so the collection name decides: addons, identities, stories. The identity
  // was recorded first but comes second in the file.
  EXPECT_EQ(file, t + "/addons/kjv/install/v1 "
                      R"({"url":"bible/kjv/addon.json","type":"translation","name":"King James Version","abbr":"KJV","version":"1"})"
                      "\n" + t + "/identities/" + me + "/create/v1 {\"name\":\"My Account\",\"id\":\"" + me + "\"}\n" +
                      t + "/stories/notes-" + me + "/create/v1 {\"name\":\"My notes\"}")
      << "folded in key order within the millisecond";
  EXPECT_EQ(tracked.size(), 3u) << "every recorded event reaches the hook";
  EXPECT_EQ(state.GetConfig(me), Json::object());
  EXPECT_EQ(TextField(*queries.DefaultStory(me), "id"), "notes-" + me);
  // An identity exists now, so this call takes the path that files loose notes, and there are none
  // to file.
  commands.AfterRestore();
  EXPECT_EQ(Events(), 3u) << "a second start records nothing";
}

TEST_F(CommandsTest, AddNoteNormalisesTheAnchor) {
  // The selection runs backwards, from verse 5 to verse 2, and its quote is 100 characters over
  // the limit, so one note shows both the swap and the cut.
  std::string id = Add("", Json{{"anchor", Anchor("john.1.5", 3, "john.1.2", 7, std::string(600, 'x'))}});
  Json note = ToJson(*queries.FindNote(me, id));
  EXPECT_EQ(note["ref"], "john.1.2") << "filed under the earlier verse";
  EXPECT_EQ(Dump(note["anchor"]),
            R"({"translation":"kjv","start":{"ref":"john.1.2","offset":7},"end":{"ref":"john.1.5","offset":3},"quote":")" +
                std::string(500, 'x') + "\"}");
  // The event's own data is checked here, not the folded note, and its fields must come in a fixed
  // order: ref, anchor, body, storyId, order. The note gave no ref, so that comes from the
  // anchor's start. V is the key of the first note in an empty study.
  const Json& data = state.Log(me)->events().back().data();
  EXPECT_EQ(Dump(data).substr(0, 30), R"({"ref":"john.1.2","anchor":{"t)");
  std::string tail = "\"},\"body\":\"\",\"storyId\":\"notes-" + me + "\",\"order\":\"V\"}";
  EXPECT_TRUE(Dump(data).ends_with(tail)) << Dump(data);
}

TEST_F(CommandsTest, AddNoteChecksFirstAndRecordsNothingOnFailure) {
  const std::string kPoint = "An anchor starts and ends at a verse and a character in it.";
  struct Case {
    Json note;
    std::string message;
  };
  // Where a note breaks several rules, the expected message tells which check runs first. The
  // anchor with offset 1.5 also lacks an end and a translation, yet the complaint is about its
  // point. The patched cases spoil one field of an anchor that would otherwise pass. A blank body
  // has two messages, depending on whether the note names a verse.
  const Case cases[] = {
      {Json{{"anchor", Anchor("john.1.1", 0, "john.2.1", 0)}}, "An anchor stays inside one chapter."},
      {Json{{"anchor", Anchor("John.1.1", 0, "john.1.1", 2)}}, kPoint},
      {Json{{"anchor", Anchor("john.1.1", -1, "john.1.1", 2)}}, kPoint},
      {Json{{"anchor", Anchor("john.1.1", 0, "john.1.1", 100001)}}, kPoint},
      {Json{{"anchor", Json{{"start", {{"ref", "john.1.1"}, {"offset", 1.5}}}}}}, kPoint},
      {Json{{"anchor", "john.1.1"}}, kPoint},
      {Json{{"anchor", Anchor("john.1.1", 0, "john.1.1", 2)}}.patch(
           Json::parse(R"([{"op":"replace","path":"/anchor/translation","value":"KJV"}])")),
       "An anchor names its translation."},
      {Json{{"anchor", Anchor("john.1.1", 0, "john.1.1", 2)}}.patch(
           Json::parse(R"([{"op":"replace","path":"/anchor/quote","value":5}])")),
       "An anchor quotes text."},
      {Json{{"ref", "john 3:16"}, {"body", "x"}}, "Not a verse: john 3:16"},
      {Json{{"body", "  "}}, "A note needs a verse or a body"},
      {Json{{"ref", "john.1.1"}, {"body", " \n"}}, "A clip needs a passage"},
  };
  for (const Case& c : cases) {
    ExpectFails([&] { commands.AddNote(me, c.note); }, c.message);
  }
  // The events counted are still those of me, so this also shows that the failed call did not
  // write to another identity's log.
  ExpectFails([&] { commands.AddNote("someone-else", Json{{"body", "x"}}); }, "That identity is not on this device.");
}

TEST_F(CommandsTest, NotesAppendInsertAndMoveInStudyOrder) {
  std::string a = Add("a"), c = Add("c");
  // A neighbour may be given as a bare id, as here, or as an object holding the id, as in the next
  // line. b needs a key between those of a and c, while first needs one below a's.
  std::string b = Add("b", Json{{"after", a}});
  Add("first", Json{{"before", Json{{"id", a}}}});
  EXPECT_EQ(Bodies(), (std::vector<std::string>{"first", "a", "b", "c"}));
  commands.MoveNote(me, a, Json{{"after", c}});
  EXPECT_EQ(Bodies(), (std::vector<std::string>{"first", "b", "c", "a"}));
  commands.AddStory(me, Json{{"name", "Other"}});
  std::string other = TextField(*queries.AllStories(me).back(), "id");
  // With no before or after the note goes to the end of the study. This study is empty, so b drops
  // its old key and takes V, as a first note would.
  commands.MoveNote(me, b, Json{{"storyId", other}});
  EXPECT_EQ(Bodies(other), (std::vector<std::string>{"b"}));
  EXPECT_EQ(TextField(*queries.FindNote(me, b), "order"), "V");
}

TEST_F(CommandsTest, PlacingAfterTiedKeysMovesTheTiedUpBehind) {
  // Two devices appended at once: three notes share the key "W".
  std::string story = "notes-" + me;
  std::string t = device.NewId();
  // Raw lines bring their own ids and keys, which is how three notes can come to share W. The note
  // y at X is the upper bound that the repaired keys must stay under.
  state.ImportRaw(me, "1/notes/x1/create/v1 {\"ref\":\"\",\"body\":\"x1\",\"storyId\":\"" + story +
                          "\",\"order\":\"W\"}\n1/notes/x2/create/v1 {\"ref\":\"\",\"body\":\"x2\",\"storyId\":\"" +
                          story + "\",\"order\":\"W\"}\n1/notes/x3/create/v1 {\"ref\":\"\",\"body\":\"x3\",\"storyId\":\"" +
                          story + "\",\"order\":\"W\"}\n1/notes/y/create/v1 {\"ref\":\"\",\"body\":\"y\",\"storyId\":\"" +
                          story + "\",\"order\":\"X\"}");
  std::size_t before = Events();
  // No key lies between two equal ones, so a place right after x1 cannot be had by keying the new
  // note alone. It gets a key above W, and x2 and x3 are moved to keys above that, still in their
  // order and below X. That makes one create and two moves.
  std::string n = Add("new", Json{{"after", "x1"}});
  EXPECT_EQ(Bodies(), (std::vector<std::string>{"x1", "new", "x2", "x3", "y"}));
  EXPECT_EQ(Events(), before + 3) << "the note and two moves";
  std::string nk = TextField(*queries.FindNote(me, n), "order");
  std::string k2 = TextField(*queries.FindNote(me, "x2"), "order");
  std::string k3 = TextField(*queries.FindNote(me, "x3"), "order");
  EXPECT_TRUE("W" < nk && nk < k2 && k2 < k3 && k3 < "X") << nk << " " << k2 << " " << k3;
}

TEST_F(CommandsTest, DeletingTheDefaultStudyMovesItsNotesKeepingTheirKeys) {
  std::string a = Add("a"), b = Add("b");
  commands.AddStory(me, Json{{"name", "Next"}});
  // The study just added is expected last in AllStories, which is how these tests learn its id.
  std::string next = TextField(*queries.AllStories(me).back(), "id");
  // The notes must move before the study goes, or they would name a study that is no longer live.
  // They keep V and W, so their order survives without new keys.
  commands.DeleteStory(me, "notes-" + me);
  EXPECT_EQ(TextField(*queries.DefaultStory(me), "id"), next);
  EXPECT_EQ(Bodies(next), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(TextField(*queries.FindNote(me, a), "order"), "V");
  EXPECT_EQ(TextField(*queries.FindNote(me, b), "order"), "W");
}

TEST_F(CommandsTest, DeletingTheLastStudySeedsTheNextOne) {
  Add("a");
  commands.DeleteStory(me, "notes-" + me);
  // The first seeded id has been deleted and is not used again, so the replacement study takes the
  // second id in the series.
  std::string seeded = SeededStoryId(me, 2);
  ASSERT_TRUE(queries.FindStory(me, seeded));
  EXPECT_EQ(TextField(*queries.FindStory(me, seeded), "name"), "My notes");
  EXPECT_EQ(Bodies(seeded), (std::vector<std::string>{"a"}));
  ExpectFails([&] { commands.DeleteStory(me, "notes-" + me); }, "That study is not here any more.");
}

TEST_F(CommandsTest, EnsureDefaultStorySeedsOnlyWhenItMust) {
  commands.AddStory(me, Json{{"name", "Other"}});
  std::string other = TextField(*queries.AllStories(me).back(), "id");
  // Other is now the only study left, so it becomes the default and there is no need to seed.
  commands.DeleteStory(me, "notes-" + me);
  std::size_t before = Events();
  EXPECT_EQ(TextField(commands.EnsureDefaultStory(me), "id"), other) << "the seed is not brought back";
  EXPECT_EQ(Events(), before);

  // A log from before default studies: studies, but never the seeded one.
  std::string old = state.CreateDB("old");
  // Tracking through the store goes round AddIdentity, so this log gets no default addon and no
  // seeded study.
  state.Track(old, "identities", old, "create", Json{{"name", "Old"}, {"id", old}});
  state.Track(old, "stories", "s1", "create", Json{{"name", "Mine"}});
  // The log has a study but has never held notes-old, so the first call adds it beside s1. The
  // second call finds it, which keeps the count at two.
  EXPECT_EQ(TextField(commands.EnsureDefaultStory(old), "id"), "notes-old");
  EXPECT_EQ(TextField(commands.EnsureDefaultStory(old), "id"), "notes-old");
  EXPECT_EQ(state.FindAll(old, "stories").size(), 2u);
}

TEST_F(CommandsTest, SetDefaultStoryPointsTheIdentity) {
  commands.AddStory(me, Json{{"name", "Pick"}});
  std::string pick = TextField(*queries.AllStories(me).back(), "id");
  commands.SetDefaultStory(me, pick);
  EXPECT_EQ(TextField(*queries.DefaultStory(me), "id"), pick);
  // Reading the default now means reading Pick, which has no notes yet.
  EXPECT_EQ(Bodies().size(), 0u);
  Add("lands in the chosen default");
  EXPECT_EQ(Bodies(pick).size(), 1u);
}

TEST_F(CommandsTest, ImportSharedStoryAddsOnlyWhatIsNew) {
  // sn2 is listed last but has the lower key, U before V, so the order read back shows that the
  // shared keys are kept and not the order of the list.
  Json shared = Json::parse(R"({"id":"shared-1","name":"Psalms","notes":[
      {"id":"sn1","ref":"ps.23.1","body":"shepherd","order":"V"},
      {"id":"sn2","ref":"","body":"intro","order":"U"}]})");
  EXPECT_EQ(commands.ImportSharedStory(me, shared), "shared-1");
  EXPECT_EQ(Bodies("shared-1"), (std::vector<std::string>{"intro", "shepherd"}));
  std::size_t before = Events();
  commands.ImportSharedStory(me, shared);
  EXPECT_EQ(Events(), before) << "the second time adds nothing";
  commands.DeleteStory(me, "shared-1");
  // The count is taken again because deleting the study recorded events of its own.
  before = Events();
  commands.ImportSharedStory(me, shared);
  EXPECT_EQ(Events(), before) << "a study deleted here is not taken back";
  // A slash separates the parts of an event key, as in 1/notes/x1/create/v1, so it cannot be part
  // of an id.
  ExpectFails([&] { commands.ImportSharedStory(me, Json{{"id", "a/b"}, {"name", "x"}}); },
              "That shared study cannot be read.");
  // The study's own id and name are fine here. One bad note refuses the whole import, so the notes
  // have to be checked before the study is recorded.
  ExpectFails([&] { commands.ImportSharedStory(me, Json::parse(R"({"id":"ok","name":"x","notes":[{"id":""}]})")); },
              "That shared study cannot be read.");
}

TEST_F(CommandsTest, LooseNotesAreFiledIntoTheDefaultStudy) {
  // The notes are loose in two ways: l1 and l2 name no study, while l3 names one that does not
  // exist. l3 also has no key.
  state.ImportRaw(me, "5/notes/l2/create/v1 {\"ref\":\"\",\"body\":\"b\",\"order\":\"X\"}\n"
                      "5/notes/l1/create/v1 {\"ref\":\"\",\"body\":\"a\",\"order\":\"W\"}\n"
                      "6/notes/l3/create/v1 {\"ref\":\"\",\"body\":\"c\",\"storyId\":\"elsewhere\"}");
  // They are filed by key and not by time: l3 is the newest but goes first, then l1 with W and l2
  // with X. l3 is given V, and l2 keeps its X.
  std::vector<Event> moved = commands.FileLooseNotes(me);
  ASSERT_EQ(moved.size(), 3u);
  EXPECT_EQ(moved[0].object_id(), "l3") << "no key sorts first";
  EXPECT_EQ(moved[0].data(), (Json{{"storyId", "notes-" + me}, {"order", "V"}}));
  EXPECT_EQ(moved[1].object_id(), "l1");
  EXPECT_EQ(moved[2].data()["order"], "X");
  // The notes all name a live study now, so a second run has nothing to move.
  EXPECT_TRUE(commands.FileLooseNotes(me).empty());
}

TEST_F(CommandsTest, AddonsInstallAndUninstall) {
  // Removing the default translation first means that the count of one further down can only come
  // from web.
  commands.UninstallAddon(me, "kjv");
  EXPECT_FALSE(queries.IsInstalled(me, "kjv"));
  // The id passes, so the missing type is the first thing to fail.
  ExpectFails([&] { commands.InstallAddon(me, Json{{"id", "x"}}, "bible/x/addon.json"); }, "Not a kind of addon: undefined");
  commands.InstallAddon(me, Json{{"id", "web"}, {"type", "translation"}, {"name", "World English"}, {"abbr", "WEB"}, {"version", "3"}},
                        "https://example.org/web/addon.json");
  EXPECT_EQ(queries.InstalledAddons(me, std::string("translation")).size(), 1u);
  EXPECT_EQ(TextField(*queries.FindAddon(me, "web"), "url"), "https://example.org/web/addon.json");
}

TEST_F(CommandsTest, UpdateRenameAndDeleteChecktheirArguments) {
  std::string a = Add("a");
  commands.UpdateNote(me, a, "changed");
  EXPECT_EQ(TextField(*queries.FindNote(me, a), "body"), "changed");
  ExpectFails([&] { commands.UpdateNote(me, a, 5); }, "A note's body is text.");
  // An empty id has a message of its own, unlike an id that names something already deleted.
  ExpectFails([&] { commands.UpdateNote(me, "", "x"); }, "Name what this acts on by its id.");
  ExpectFails([&] { commands.RenameStory(me, "notes-" + me, nullptr); }, "A study needs a name.");
  commands.RenameStory(me, "notes-" + me, "Renamed");
  EXPECT_EQ(TextField(*queries.DefaultStory(me), "name"), "Renamed");
  commands.DeleteNote(me, a);
  EXPECT_FALSE(queries.FindNote(me, a));
}

}  // namespace
}  // namespace tovanel
