/*
 * Drives an event store through its three ways in, tracking, importing raw lines and restoring
 * stored pairs, and checks the held events, the folded objects and the texts left in an in-memory
 * device. The earlier tests use one fixture store and state the expected keys and fields outright.
 * The later ones give the same events to several stores by different routes and compare them as
 * one text built by Everything, so the expected state is itself a fold of the same log. Every
 * store refers to a device made before it, and a simulated restart is a new store restored from
 * the pairs the old device holds.
 */
#include "state/event_store.h"

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "state/runners.h"
#include "state/testing.h"

namespace tovanel {
namespace {

// Each test gets its own instance, so it starts with an empty log and an empty device, and times
// may be reused from test to test.
class EventStoreTest : public ::testing::Test {
 protected:
  // Declared before the store, which keeps a reference to it: members are built in this order and
  // destroyed in reverse, so the device is there for the store's whole life.
  MemoryDevice device;
  // The first argument is also the database's name, the one Disk looks up. The version "v1" ends
  // the key of each event tracked here, and "me" is the id of the identity that the default study
  // tests rely on.
  EventStore store{"log-me", "v1", Runners(), device, "me"};

  // Looking the database up with the subscript adds an empty one when nothing was written yet, so
  // a test may count its pairs without checking that it exists.
  const std::map<std::string, std::optional<std::string>>& Disk() { return device.texts["log-me"]; }
  // Copies the keys, so the list stays valid when a later call drops or refolds events. The order
  // is the one the store holds them in, which makes a comparison with a fixed list a check of the
  // order too.
  std::vector<std::string> HeldKeys() {
    std::vector<std::string> keys;
    for (const Event& e : store.events()) keys.emplace_back(e.key());
    return keys;
  }
  // Takes the time first and passes it on, so keys are known beforehand: At(1, "notes", "n",
  // "create", ...) is held as 1/notes/n/create/v1.
  Event At(std::int64_t time, std::string collection, std::string id, std::string action, Json data) {
    return store.Track(collection, id, action, data, time);
  }
};

// With an empty id and no time, both come from the device: the id is its first generated UUID and
// createdAt is its current time.
TEST_F(EventStoreTest, TrackFoldsWritesAndNamesAnObject) {
  Event e = store.Track("notes", "", "create", Json{{"ref", "john.1.1"}, {"body", "hi"}});
  EXPECT_EQ(e.object_id(), "00000000-0000-4000-8000-000000000001");
  const FoldedObject* folded = store.FindById("notes", e.object_id());
  ASSERT_TRUE(folded);
  // The comparison is of text, so it fixes the order as well: the data's fields as they were
  // given, then id, createdAt, updatedAt and _collection. An object no update has touched has 0 as
  // its updatedAt.
  EXPECT_EQ(Dump(*folded), R"({"ref":"john.1.1","body":"hi","id":"00000000-0000-4000-8000-000000000001","createdAt":)" +
                               std::to_string(device.now) + R"(,"updatedAt":0,"_collection":"notes"})");
  // The database holds the data alone; the four fields added by folding are made again at each
  // fold and are not stored.
  EXPECT_EQ(Disk().at(std::string(e.key())), R"({"ref":"john.1.1","body":"hi"})");
}

// The update at 3 drops the one at 2 but leaves the create, since superseding works per object and
// action. Of three events tracked, two remain in memory and two pairs on disk.
TEST_F(EventStoreTest, SupersedingUpdatesLeaveTheLatestInMemoryAndOnDisk) {
  At(1, "notes", "n", "create", {{"body", "a"}});
  At(2, "notes", "n", "update", {{"body", "b"}});
  Event last = At(3, "notes", "n", "update", {{"body", "c"}});
  EXPECT_EQ(HeldKeys(), (std::vector<std::string>{"1/notes/n/create/v1", std::string(last.key())}));
  EXPECT_EQ(Disk().size(), 2u);
  EXPECT_EQ(ToJson(*store.FindById("notes", "n"))["body"], "c");
}

// Time, collection, id, action and version make up the key, so both updates are
// 2/notes/n/update/v1. The second takes the place of the first in the log, on disk and in the
// folded note, instead of being skipped as a held key would be in an import.
TEST_F(EventStoreTest, SameMillisecondSameActionIsOneEvent) {
  At(1, "notes", "n", "create", {{"body", "a"}});
  At(2, "notes", "n", "update", {{"body", "first"}});
  At(2, "notes", "n", "update", {{"body", "second"}});
  EXPECT_EQ(store.events().size(), 2u);
  EXPECT_EQ(store.events().back().data()["body"], "second");
  EXPECT_EQ(Disk().at("2/notes/n/update/v1"), R"({"body":"second"})");
  EXPECT_EQ(ToJson(*store.FindById("notes", "n"))["body"], "second");
}

TEST_F(EventStoreTest, ImportOfHeldLinesChangesNothing) {
  At(1, "stories", "s", "create", {{"name", "A"}});
  At(2, "notes", "n", "create", {{"body", "x"}, {"storyId", "s"}});
  // Taken after the two events above, which count as changes and writes of their own; from here on
  // neither number may move.
  int changes = device.changes;
  std::size_t writes = device.writes.size();
  // Held keys with payloads that would not even parse: never read.
  EXPECT_FALSE(store.ImportRaw("1/stories/s/create/v1 {broken\n\n  2/notes/n/create/v1 ???  \n"));
  EXPECT_EQ(device.changes, changes);
  EXPECT_EQ(device.writes.size(), writes);
  EXPECT_EQ(ToJson(*store.FindById("stories", "s"))["name"], "A");
}

// The import answers true although its one event does not survive: it was new and was folded
// before it lost to the rename at 5.
TEST_F(EventStoreTest, ImportOfAnOlderRenameKeepsTheNewerOne) {
  At(1, "stories", "s", "create", {{"name", "A"}});
  Event newer = At(5, "stories", "s", "rename", {{"name", "New"}});
  EXPECT_TRUE(store.ImportRaw("3/stories/s/rename/v1 {\"name\":\"Old\"}"));
  EXPECT_EQ(ToJson(*store.FindById("stories", "s"))["name"], "New");
  EXPECT_EQ(HeldKeys(), (std::vector<std::string>{"1/stories/s/create/v1", std::string(newer.key())}));
  EXPECT_FALSE(Disk().count("3/stories/s/rename/v1")) << "written by the merge, removed by the prune";
  // The last write being the removal shows the order: the merge writes what is new first, then the
  // prune takes the loser out again.
  EXPECT_EQ(device.writes.back(), "remove log-me 3/stories/s/rename/v1");
}

// A payload that does not parse is kept as a text, and a key with nothing after it gets the empty
// text. Neither line is rejected, since the key alone is enough to fold the event.
TEST_F(EventStoreTest, ImportedPayloadsThatAreNotJsonFoldAsText) {
  EXPECT_TRUE(store.ImportRaw("4/notes/n/create/v1 not json at all\n5/notes/m/create/v1"));
  EXPECT_EQ(store.events()[0].data(), "not json at all");
  EXPECT_EQ(store.events()[1].data(), "");
  ASSERT_TRUE(store.FindById("notes", "n")) << "text data copies no fields but still creates";
  EXPECT_EQ(Disk().at("4/notes/n/create/v1"), "not json at all");
}

TEST_F(EventStoreTest, ImportSkipsBadKeysWithADiagnosticAndFoldsTheRest) {
  EXPECT_TRUE(store.ImportRaw("garbage line\n7/notes/n/create/v1 {}\n/x/y\n"));
  EXPECT_EQ(store.events().size(), 1u);
  EXPECT_EQ(device.diagnostics.size(), 2u);
  // The key of a line ends at its first space, so "garbage line" is reported as "garbage". The
  // other diagnostic is for "/x/y"; the good line between the two is still folded.
  EXPECT_EQ(device.diagnostics[0], "Could not parse event key garbage");
}

// The store holds the key it writes itself, not the spelling that came in. Both 007 and x7 come
// out as time 7, so the second line repeats the first even though their texts differ.
TEST_F(EventStoreTest, ImportCanonicalisesKeys) {
  EXPECT_TRUE(store.ImportRaw("007/notes/n/create/v1 {}"));
  EXPECT_EQ(store.events()[0].key(), "7/notes/n/create/v1");
  EXPECT_FALSE(store.ImportRaw("x7/notes/n/create/v1 {}")) << "its canonical key is held";
}

TEST_F(EventStoreTest, RestorePrunesSupersededMoves) {
  // Filled directly and not through the store, which therefore knows nothing of these pairs until
  // the restore. It also allows states that tracking would not leave behind, such as three moves
  // of one note.
  device.texts["log-me"] = {
      {"1/notes/n/create/v1", R"({"storyId":"s","order":"V"})"},
      {"2/notes/n/move/v1", R"({"storyId":"s","order":"W"})"},
      {"4/notes/n/move/v1", R"({"storyId":"s","order":"Y"})"},
      {"3/notes/n/move/v1", R"({"storyId":"s","order":"X"})"},
      {"not a key", "{}"},
  };
  store.Restore(device.Entries("log-me"));
  EXPECT_EQ(HeldKeys(), (std::vector<std::string>{"1/notes/n/create/v1", "4/notes/n/move/v1"}));
  EXPECT_EQ(ToJson(*store.FindById("notes", "n"))["order"], "Y");
  // Five pairs less the moves at 2 and 3 leave three. The unreadable key is reported and not
  // folded, but it is not removed either.
  EXPECT_EQ(Disk().size(), 3u) << "the pruned moves leave the disk; an unreadable key stays";
  EXPECT_TRUE(Disk().count("not a key"));
  EXPECT_EQ(device.diagnostics, std::vector<std::string>{"Could not parse event key not a key"});
}

TEST_F(EventStoreTest, UpdateBeforeCreateMakesOneObject) {
  // The lines come newest first, but an import folds by time, so the create at 3 goes before the
  // update at 5.
  store.ImportRaw("5/notes/n/update/v1 {\"body\":\"b\"}\n3/notes/n/create/v1 {\"body\":\"a\"}");
  ASSERT_EQ(store.FindAll("notes").size(), 1u);
  // Here the events really fold ahead of their create, which arrives by itself at 9. It must
  // complete the note that the update and the move began, not add a second one with the same id.
  store.ImportRaw("1/notes/m/update/v1 {\"body\":\"late\"}\n2/notes/m/move/v1 {\"order\":\"V\"}");
  store.Track("notes", "m", "create", Json{{"body", "x"}}, 9);
  ASSERT_EQ(store.FindAll("notes").size(), 2u);
  Json note = ToJson(*store.FindById("notes", "m"));
  EXPECT_EQ(note["createdAt"], 9) << "the create's time";
  EXPECT_EQ(note["updatedAt"], 2) << "updatedAt stays";
  EXPECT_EQ(note["body"], "x");
}

TEST_F(EventStoreTest, SameMillisecondFoldsByKeySoNotesComeBeforeStudies) {
  // The study is deleted in the same millisecond the note is made: the
  // note folds first, names a study not seen yet, and is left alone; the
  // delete then refiles it into the default study (here the oldest).
  store.ImportRaw(
      "1/stories/keep/create/v1 {\"name\":\"Keep\"}\n"
      "2/stories/s/create/v1 {\"name\":\"S\"}\n"
      "9/stories/s/delete/v1 {}\n"
      "9/notes/n/create/v1 {\"storyId\":\"s\"}");
  // The two creates at 1 and 2 take places 0 and 1. At time 9 the keys decide, and "notes" sorts
  // before "stories", although the delete stands first in the text.
  EXPECT_EQ(store.events()[2].collection(), "notes");
  EXPECT_EQ(ToJson(*store.FindById("notes", "n"))["storyId"], "keep");
}

// Walks through the choice of a default study by deleting the current one each time: the study
// named by the identity, then the one whose id is notes- followed by the identity's id, then the
// oldest left, then none.
TEST_F(EventStoreTest, NotesAreRefiledIntoTheDefaultStudy) {
  // me's seeded study, a chosen one, and an oldest one.
  At(1, "stories", "old", "create", {{"name", "Old"}});
  // Made after "old" on purpose: it must win over an older study for the id it has, not for its
  // age.
  At(2, "stories", "notes-me", "create", {{"name", "My notes"}});
  At(3, "stories", "pick", "create", {{"name", "Pick"}});
  At(4, "stories", "gone", "create", {{"name", "Gone"}});
  At(5, "identities", "me", "create", {{"name", "Me"}, {"id", "me"}});
  At(6, "notes", "a", "create", {{"storyId", "gone"}});
  At(7, "notes", "loose", "create", {{"body", "no study"}});

  // The choice is a field of the identity's own object, so it is made by an ordinary update and
  // takes effect for deletes folded after it.
  At(8, "identities", "me", "update", {{"defaultStoryId", "pick"}});
  At(9, "stories", "gone", "delete", Json::object());
  EXPECT_EQ(ToJson(*store.FindById("notes", "a"))["storyId"], "pick") << "the chosen default";
  EXPECT_FALSE(store.FindById("notes", "loose")->Has("storyId")) << "a note with no study stays so";

  At(10, "notes", "b", "create", {{"storyId", "gone"}});
  EXPECT_EQ(ToJson(*store.FindById("notes", "b"))["storyId"], "pick") << "made after its study was deleted";

  At(11, "stories", "pick", "delete", Json::object());
  EXPECT_EQ(ToJson(*store.FindById("notes", "a"))["storyId"], "notes-me") << "then the seeded study";
  At(12, "stories", "notes-me", "delete", Json::object());
  EXPECT_EQ(ToJson(*store.FindById("notes", "a"))["storyId"], "old") << "then the oldest";
  At(13, "stories", "old", "delete", Json::object());
  // With no study to move to, the field is taken away altogether, so the note does not go on
  // naming a deleted study.
  EXPECT_FALSE(store.FindById("notes", "a")->Has("storyId")) << "no study left";
}

// The install at 3 supersedes the one at 1, but the uninstall is another action and stays. The log
// then begins with an uninstall of an addon that no held event has installed yet, and must still
// end with it installed.
TEST_F(EventStoreTest, InstallUninstallInstallLeavesItInstalled) {
  At(1, "addons", "kjv", "install", {{"name", "KJV"}});
  At(2, "addons", "kjv", "uninstall", Json::object());
  EXPECT_TRUE(store.FindById("addons", "kjv")->Has("uninstalledAt"));
  At(3, "addons", "kjv", "install", {{"name", "KJV"}});
  EXPECT_EQ(HeldKeys(), (std::vector<std::string>{"2/addons/kjv/uninstall/v1", "3/addons/kjv/install/v1"}));
  // A fresh fold of what is left gives the same answer.
  MemoryDevice other;
  EventStore copy{"log-me", "v1", Runners(), other, "me"};
  copy.Restore(device.Entries("log-me"));
  Json addon = ToJson(*copy.FindById("addons", "kjv"));
  EXPECT_FALSE(addon.contains("uninstalledAt"));
  EXPECT_EQ(addon["installedAt"], 3);
  // The same uninstall found its addon in the first store, while the install at 1 was still
  // folded, so this diagnostic comes from the shortened log and is expected.
  EXPECT_EQ(other.diagnostics.size(), 1u) << "the uninstall folds first, before any install";
}

TEST_F(EventStoreTest, DeleteOrUninstallOfNothingIsADiagnostic) {
  At(1, "addons", "none", "uninstall", Json::object());
  At(2, "notes", "none", "delete", Json::object());
  // Asking for deleted objects as well shows that no empty or deleted object was made to stand for
  // the missing one.
  EXPECT_TRUE(store.FindAllWithDeleted("addons").empty());
  EXPECT_TRUE(store.FindAllWithDeleted("notes").empty());
  ASSERT_EQ(device.diagnostics.size(), 2u);
  // Searching backwards from position 0 can match at the very start alone, so this tests the
  // beginning of the message and leaves the rest of the event's text open.
  EXPECT_EQ(device.diagnostics[1].rfind("Object not found for event: {\"collection\":\"notes\"", 0), 0u);
}

// Covers both ways a rule can be missing: a known collection with an unknown action, and a
// collection the runner table does not name.
TEST_F(EventStoreTest, UnknownActionsAreNotHeld) {
  store.ImportRaw("1/notes/n/frobnicate/v1 {}\n2/widgets/w/create/v1 {}");
  EXPECT_TRUE(store.events().empty());
  EXPECT_EQ(device.diagnostics[0], "No runner found for event: notes.frobnicate");
}

// From a shared start, one store adds an update at 5 and a rename at 7, the other an update at 6
// and a rename at 4. Each wins once, so after the exchange both must hold the events at 1, 2, 6
// and 7, and neither log can simply have replaced the other.
TEST_F(EventStoreTest, TwoDevicesMergeToTheSameState) {
  MemoryDevice other_device;
  EventStore other{"log-me", "v1", Runners(), other_device, "me"};
  At(1, "stories", "s", "create", {{"name", "S"}});
  At(2, "notes", "n", "create", {{"body", "base"}, {"storyId", "s"}, {"order", "V"}});
  auto file = [](const EventStore& s) {
    std::string out;
    for (const Event* e : s.FindAllEvents()) out += RawLine(e->key(), e->local()) + "\n";
    return out;
  };
  other.ImportRaw(file(store));
  At(5, "notes", "n", "update", {{"body", "mine"}});
  other.Track("notes", "n", "update", Json{{"body", "theirs"}}, 6);
  // Its time is before the update at 6 that this store has just tracked, so this also takes the
  // path that folds the whole log again.
  other.Track("stories", "s", "rename", Json{{"name", "Theirs"}}, 4);
  At(7, "stories", "s", "rename", Json{{"name", "Mine"}});
  // Both files are written before either import; otherwise the second store would be handed a log
  // that is already merged.
  std::string a = file(store), b = file(other);
  store.ImportRaw(b);
  other.ImportRaw(a);
  EXPECT_EQ(file(store), file(other));
  EXPECT_EQ(ToJson(*store.FindById("notes", "n"))["body"], "theirs");
  EXPECT_EQ(ToJson(*other.FindById("stories", "s"))["name"], "Mine");
  EXPECT_EQ(Dump(*store.FindById("notes", "n")), Dump(*other.FindById("notes", "n")));
}

TEST_F(EventStoreTest, ResetForgetsAndClears) {
  At(1, "notes", "n", "create", Json::object());
  store.Reset();
  EXPECT_TRUE(store.events().empty());
  EXPECT_TRUE(store.FindAllWithDeleted("notes").empty());
  EXPECT_EQ(device.writes.back(), "clear log-me");
  // The collections come from the runner table and not from events, so they outlast a reset, each
  // of them empty.
  EXPECT_EQ(store.CollectionNames(), (std::vector<std::string>{"addons", "identities", "notes", "stories"}));
}

// Everything a reader of the store could see: every object of every
// collection, the held events as lines, and the database.
std::string Everything(const EventStore& s, const MemoryDevice& d) {
  std::string out;
  // Takes deleted objects too, so two stores that differ in what they keep of a deleted object do
  // not compare equal.
  for (const std::string& name : s.CollectionNames()) {
    for (const FoldedObject* o : s.FindAllWithDeleted(name)) out += Dump(*o) + "\n";
  }
  for (const Event* e : s.FindAllEvents()) {
    // The line an event keeps must be the one its data writes.
    EXPECT_EQ(e->line(), RawLine(e->key(), e->local()));
    out.append(e->line()).append("\n");
  }
  // The device is const here, and a store that wrote nothing may have no database at all; that
  // counts the same as an empty one.
  auto disk = d.texts.find(s.name());
  if (disk != d.texts.end()) {
    // A pair without a value is written as "(null)", so it is told apart from a pair whose value
    // is the empty text.
    for (const auto& [k, v] : disk->second) out += k + " = " + v.value_or("(null)") + "\n";
  }
  return out;
}

TEST(EventStoreMergeTest, MergingOnTopFoldsAsTheWholeLogAtOnce) {
  // The last key here is 14/notes/a/update/v1, and the cases are placed around it: in the same
  // millisecond, notes/0 sorts before it and notes/z after it. The field "extra" is in that update
  // alone, so it must be gone once a later update supersedes it.
  const std::string held =
      "10/identities/me/create/v1 {\"name\":\"Me\",\"id\":\"me\"}\n"
      "11/stories/notes-me/create/v1 {\"name\":\"My notes\"}\n"
      "12/stories/s/create/v1 {\"name\":\"S\"}\n"
      "13/notes/a/create/v1 {\"ref\":\"john.1.1\",\"body\":\"a\",\"storyId\":\"s\",\"order\":\"V\"}\n"
      "14/notes/a/update/v1 {\"body\":\"a2\",\"extra\":\"kept until superseded\"}";
  struct Case {
    const char* what;
    std::string incoming;
  } cases[] = {
      {"new notes after all held",
       "20/notes/b/create/v1 {\"ref\":\"john.1.2\",\"body\":\"b\",\"storyId\":\"s\",\"order\":\"W\"}\n"
       "21/notes/b/move/v1 {\"storyId\":\"notes-me\",\"order\":\"X\"}"},
      {"a later delete of the study refiles held notes, and a later note naming it",
       "20/stories/s/delete/v1 {}\n"
       "21/notes/c/create/v1 {\"ref\":\"john.2.1\",\"body\":\"c\",\"storyId\":\"s\",\"order\":\"Y\"}"},
      {"a later update supersedes a held one",
       "20/notes/a/update/v1 {\"body\":\"a3\"}"},
      {"an event older than what is held",
       "5/notes/a/update/v1 {\"body\":\"stale\"}\n"
       "6/stories/s/rename/v1 {\"name\":\"Older\"}\n"
       "30/stories/s/rename/v1 {\"name\":\"Newer\"}"},
      {"the last held millisecond, folding after and before the last key",
       "14/notes/z/create/v1 {\"ref\":\"john.1.3\",\"body\":\"z\",\"storyId\":\"s\"}\n"
       "14/notes/0/create/v1 {\"ref\":\"john.1.4\",\"body\":\"0\",\"storyId\":\"s\"}"},
      {"repeated lines, loose spellings and text payloads",
       "0020/notes/d/create/v1 { \"body\" : \"loose\", \"n\": 1.50, \"e\": \"\\u00e9\" }\n"
       "20/notes/d/create/v1 {\"body\":\"again\"}\n"
       "21/notes/d/update/v1 not json at all  \n"
       "22/notes/d/move/v1\n"
       "23/stories/s/rename/v1 \"quoted\"\n"
       "24/notes/a/delete/v1 {}\n"
       "24/notes/a/delete/v1 {}"},
  };
  // Both stores get the same lines and differ in the number of imports. Whether the second import
  // can be folded on top of the first or needs a fold from nothing, the result has to be the same.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryDevice on_top_device, whole_device;
    EventStore on_top{"log-me", "v1", Runners(), on_top_device, "me"};
    EventStore whole{"log-me", "v1", Runners(), whole_device, "me"};
    on_top.ImportRaw(held);
    on_top.ImportRaw(c.incoming);
    // The held lines do not end in a newline, so one is added; without it the first incoming line
    // would become part of the last payload.
    whole.ImportRaw(held + "\n" + c.incoming);
    EXPECT_EQ(Everything(on_top, on_top_device), Everything(whole, whole_device));
  }
}

TEST(EventStoreMergeTest, AMergeAfterTrackingDropsWhatWasSupersededFromTheFold) {
  MemoryDevice device;
  EventStore store{"log-me", "v1", Runners(), device, "me"};
  store.ImportRaw(
      "1/notes/n/create/v1 {\"body\":\"a\"}\n"
      "2/notes/n/update/v1 {\"body\":\"b\",\"extra\":\"only in the older update\"}");
  store.Track("notes", "n", "update", Json{{"body", "c"}}, 3);
  // What a fresh start folds from the same disk.
  MemoryDevice fresh_device = device;
  EventStore fresh{"log-me", "v1", Runners(), fresh_device, "me"};
  fresh.Restore(device.Entries("log-me"));
  // An event of another note, so it cannot itself take "extra" off the first one. The field came
  // from the update at 2, which is no longer held, and the merge has to bring the fold back to the
  // held events.
  const std::string incoming = "4/notes/m/create/v1 {\"body\":\"new\"}";
  store.ImportRaw(incoming);
  fresh.ImportRaw(incoming);
  EXPECT_EQ(Everything(store, device), Everything(fresh, fresh_device));
  EXPECT_FALSE(store.FindById("notes", "n")->Has("extra"));
}

// A restore folds as it reads while the pairs come in fold order, and
// folds everything again from the first one that does not; either way
// the state is that of the log folded in time order.
TEST(EventStoreMergeTest, RestoreFoldsPairsInAnyOrderAlike) {
  const std::vector<std::pair<std::string, std::string>> log = {
      {"8/notes/m/update/v1", R"({"body":"before its create"})"},
      {"9/stories/s/create/v1", R"({"name":"S"})"},
      {"10/notes/n/create/v1", R"({"body":"a","storyId":"s","order":"V"})"},
      {"11/notes/n/update/v1", R"({"body":"b"})"},
      {"12/notes/n/update/v1", R"({"body":"c"})"},
      {"13/notes/m/create/v1", R"({"body":"m","storyId":"s"})"},
      {"100/stories/s/rename/v1", R"({"name":"T"})"},
      {"101/stories/s/delete/v1", "{}"},
      {"102/notes/m/delete/v1", R"({"reason":"left over"})"},
      {"103/notes/p/create/v1", R"({"body":"p"})"},
  };
  // The pairs go into the device as well as to the restore, since pruning removes superseded pairs
  // from the database. The entries are views into the lambda's own copy of the pairs, which lasts
  // until it returns.
  auto restored = [&](std::vector<std::pair<std::string, std::string>> pairs) {
    MemoryDevice device;
    for (const auto& [k, v] : pairs) device.texts["log-me"][k] = v;
    EventStore store{"log-me", "v1", Runners(), device, "me"};
    std::vector<StoredEntry> entries;
    for (const auto& [k, v] : pairs) entries.push_back({k, std::string_view(v)});
    store.Restore(entries);
    return Everything(store, device);
  };
  const std::string in_time_order = restored(log);
  // The note's storyId stood between body and order. The delete at 101 leaves no study to move to,
  // so the two fields now follow each other directly.
  EXPECT_NE(in_time_order.find(R"({"body":"c","order":"V","id":"n")"), std::string::npos)
      << in_time_order << "the last update wins, and the note leaves its deleted study";
  EXPECT_NE(in_time_order.find(R"({"body":"p","id":"p")"), std::string::npos)
      << in_time_order << "nothing of the data before it shows in a new object";
  auto by_key = log;  // as the database hands them back: "100/" before "8/"
  // Sorted as text, and "/" comes before the digits: 10/, 100/, 101/, 102/, 103/, 11/, 12/, 13/,
  // 8/, 9/. The times are of different lengths so that this differs from their order as numbers.
  std::sort(by_key.begin(), by_key.end());
  EXPECT_EQ(restored(by_key), in_time_order);
  auto reversed = log;
  std::reverse(reversed.begin(), reversed.end());
  EXPECT_EQ(restored(reversed), in_time_order);
  auto late_first = log;  // in order but for one pair near the end
  // Moves the pair at index 5, the create at 13, behind the one at 103. All pairs before it are in
  // order, so the break is met at the very last one.
  std::rotate(late_first.begin() + 5, late_first.begin() + 6, late_first.end());
  EXPECT_EQ(restored(late_first), in_time_order);
}

TEST(EventStoreMergeTest, RestoredAndTrackedEventsKeepTheLinesTheirDataWrites) {
  MemoryDevice device;
  EventStore store{"log-me", "v1", Runners(), device, "me"};
  // Values that are already compact stand beside ones that must be rewritten or are no record at
  // all: spaces, escapes, a repeated field, a bare text, a number, an empty text and no value.
  std::vector<std::pair<std::string, std::optional<std::string>>> stored = {
      {"1/notes/a/create/v1", "{\"body\":\"compact\",\"n\":-3,\"t\":[true,null]}"},
      {"2/notes/b/create/v1", "{ \"body\": \"spaced\" }"},
      {"3/notes/c/create/v1", "{\"body\":\"\\u00e9 \\/ \\u001F\",\"f\":2.50,\"z\":-0}"},
      {"4/notes/d/create/v1", "{\"body\":\"twice\",\"body\":\"again\"}"},
      {"5/notes/e/create/v1", "\"quoted text\""},
      {"6/notes/f/create/v1", "  bare text  "},
      {"7/notes/g/create/v1", std::nullopt},
      {"8/notes/h/create/v1", ""},
      {"9/notes/i/create/v1", "12"},
  };
  std::vector<StoredEntry> entries;
  // The loop goes by reference because the entries keep views of these strings; a view of a copy
  // made for each turn would not outlive it.
  for (const auto& [k, v] : stored) entries.push_back({k, v ? std::optional<std::string_view>(*v) : std::nullopt});
  store.Restore(entries);
  store.Track("notes", "j", "create", Json{{"body", "tab\there"}, {"anchor", {{"start", {{"offset", 4}}}}}}, 10);
  store.Track("notes", "k", "create", Json("  spaced text "), 11);
  // Every event has a note of its own, so nothing is superseded and all eleven must be held.
  ASSERT_EQ(store.events().size(), stored.size() + 2);
  // Called for the check inside it, that each event's kept line is the one its data writes; the
  // text it returns is not needed.
  Everything(store, device);
  // Each note holds its data's fields when its data is a record, whatever
  // its spelling, and then its own.
  for (const Event& e : store.events()) {
    Json expected = e.data().is_object() ? e.data() : Json::object();
    // Added after the data's fields and in the order a folded object writes them, since the two
    // are compared as text. A text or a number as data leaves just these four.
    expected["id"] = std::string(e.object_id());
    expected["createdAt"] = e.time();
    expected["updatedAt"] = 0;
    expected["_collection"] = "notes";
    EXPECT_EQ(Dump(*store.FindById("notes", e.object_id())), Dump(expected)) << e.key();
  }
}


// The log as a file: the kept lines in fold order, with a newline between them and none at the
// end. Stores that hold the same events give the same text, whatever way the events came.
std::string FileOf(const EventStore& s) {
  std::string out;
  for (const Event* e : s.FindAllEvents()) {
    if (!out.empty()) out += "\n";
    out.append(e->line());
  }
  return out;
}

// A store must fold as its log does: the same as a fresh store given its
// file, and as itself restarted from its database.
void ExpectFoldsAsItsLog(const EventStore& store, const MemoryDevice& device) {
  MemoryDevice copy_device;
  EventStore copy{"log-me", "v1", Runners(), copy_device, "me"};
  copy.ImportRaw(FileOf(store));
  EXPECT_EQ(Everything(copy, copy_device), Everything(store, device));
  // Restored on a copy, so that anything the restart writes or removes shows up in the comparison
  // and leaves the database of the store under test as it was.
  MemoryDevice restarted_device = device;
  EventStore restarted{"log-me", "v1", Runners(), restarted_device, "me"};
  restarted.Restore(device.Entries("log-me"));
  EXPECT_EQ(Everything(restarted, restarted_device), Everything(store, device));
}

// A device whose clock runs behind writes an update and a delete before
// the note's create; a later update then supersedes the early one. What is
// superseded takes no part in the fold, so every store that holds the same
// events, however they came, folds the note the same: alive, with the later
// body.
TEST(EventStoreMergeTest, SupersededEventsTakeNoPartInTheFold) {
  // By time the early update comes first, then the delete, the create and the later update. If the
  // early update were folded, it would begin a note for the delete to find; without it the delete
  // meets nothing, and the note lives.
  const std::string lines[] = {
      "1700000100000/notes/n/create/v1 {\"body\":\"first\"}",
      "1700000050000/notes/n/update/v1 {\"body\":\"behind\"}",
      "1700000060000/notes/n/delete/v1 {}",
      "1700000200000/notes/n/update/v1 {\"body\":\"later\"}",
  };
  MemoryDevice merged_device;
  EventStore merged{"log-me", "v1", Runners(), merged_device, "me"};
  merged.ImportRaw(lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n" + lines[3]);
  const FoldedObject* note = merged.FindById("notes", "n");
  ASSERT_TRUE(note) << "the delete found no note to delete";
  EXPECT_EQ(ToJson(*note)["body"], "later");

  ExpectFoldsAsItsLog(merged, merged_device);

  // The lines in parts and in other orders, on top of what is held.
  for (const auto& order : std::vector<std::vector<int>>{{0, 1, 2, 3}, {3, 2, 1, 0}, {1, 2, 0, 3}, {0, 3, 1, 2}}) {
    MemoryDevice parts_device;
    EventStore parts{"log-me", "v1", Runners(), parts_device, "me"};
    // In the order 1, 2, 0, 3 the early update and the delete are folded before the later update
    // is known. The last import must then undo the early update's effect on the fold, not just
    // drop its key.
    for (int i : order) parts.ImportRaw(lines[i]);
    EXPECT_EQ(Everything(parts, parts_device), Everything(merged, merged_device));
  }

  // A database that still holds all four, as one written before pruning:
  // the restore drops the early update before folding.
  MemoryDevice old_device;
  for (const std::string& line : lines) {
    // Splits at the first space, as a raw line does: the key before it, the payload after it.
    old_device.texts["log-me"][line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
  }
  EventStore old{"log-me", "v1", Runners(), old_device, "me"};
  old.Restore(old_device.Entries("log-me"));
  EXPECT_EQ(Everything(old, old_device), Everything(merged, merged_device));
}

// A device whose clock runs behind the log it holds writes events that fold
// before what it folded already. Its state must still be what another
// device, or this one after a restart, folds from the same log.
TEST(EventStoreMergeTest, EventsWrittenWithAClockBehindTheLogFoldAsTheLog) {
  MemoryDevice device;
  // This is 100000 ms before the earliest held event. The loop adds 1000 four times, so even the
  // last tracked event, at 1700000004000, folds before the whole imported log.
  device.now = 1700000000000;
  EventStore behind{"log-me", "v1", Runners(), device, "me"};
  behind.ImportRaw(
      "1700000100000/notes/n/create/v1 {\"body\":\"first\"}\n"
      "1700000200000/notes/n/update/v1 {\"body\":\"ahead\"}\n"
      "1700000100000/stories/s/create/v1 {\"name\":\"Study\"}");
  struct Case {
    const char* collection;
    const char* id;
    const char* action;
    Json data;
  };
  // The events build on each other in one store. The delete of the study folds before its create
  // and so finds nothing, although the study already stood in the folded state when the delete was
  // tracked.
  const Case cases[] = {
      {"notes", "n", "update", Json{{"body", "behind"}}},  // older than the held update: dropped
      {"notes", "n", "move", Json{{"storyId", "s"}, {"order", "V"}}},
      {"stories", "s", "delete", Json::object()},
      {"notes", "m", "create", Json{{"body", "new"}, {"storyId", "s"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    device.now += 1000;
    // No time is given, so the event gets the time of the device's slow clock, which is the
    // situation under test.
    behind.Track(c.collection, c.id, c.action, c.data);
    ExpectFoldsAsItsLog(behind, device);
  }
  EXPECT_EQ(ToJson(*behind.FindById("notes", "n"))["body"], "ahead");
}

// Random logs from several devices whose clocks disagree, with superseding
// updates, moves, renames and deletes, reach each store in random parts and
// orders, with restarts between: every store ends with the file and the
// folded state of the whole union folded at once.
TEST(EventStoreMergeTest, MergesInAnyOrderAndPartsFoldAsTheUnion) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // Seeded with the loop's number, which the trace prints, so a failing log can be made again by
    // running that seed alone.
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const std::int64_t base = 170000000000;
    std::vector<std::string> lines;
    const char* notes[] = {"n1", "n2", "n3"};
    const char* stories[] = {"notes-me", "s1", "s2"};
    for (int device = 0; device < 4; ++device) {
      // Starts the device 1500 or 500 before the base, or 500 or 1500 after it, so the logs of the
      // devices overlap.
      std::int64_t clock = base + pick(4) * 1000 - 1500;  // some run behind, some ahead
      int count = 3 + pick(8);
      for (int i = 0; i < count; ++i) {
        // Moves on by 1, 501 or 1001 and never by 0, so a device's clock does not repeat. The last
        // digit of the time is then the device's number: clock 170000000002 on device 3 gives
        // 1700000000023.
        clock += 1 + pick(3) * 500;
        // One device never makes two events of a millisecond, and a key is
        // one event: no two devices write the same time here.
        std::string time = std::to_string(clock * 10 + device);
        std::string note = notes[pick(3)], story = stories[pick(3)];
        // Already a quoted JSON text, and different for each event, so the folded state shows
        // which event a value came from.
        std::string body = "\"d" + std::to_string(device) + "e" + std::to_string(i) + "\"";
        switch (pick(9)) {
          case 0: lines.push_back(time + "/notes/" + note + "/create/v1 {\"body\":" + body + ",\"storyId\":\"" + story + "\"}"); break;
          // Two of the nine cases make an update, so that superseding is common. About half of the
          // updates carry "x", which would be left behind in the note if a superseded one took
          // part in the fold.
          case 1: case 2: lines.push_back(time + "/notes/" + note + "/update/v1 {\"body\":" + body + (pick(2) ? ",\"x\":1}" : "}")); break;
          case 3: lines.push_back(time + "/notes/" + note + "/move/v1 {\"storyId\":\"" + story + "\",\"order\":\"V\"}"); break;
          case 4: lines.push_back(time + "/notes/" + note + "/delete/v1 {}"); break;
          case 5: lines.push_back(time + "/stories/" + story + "/create/v1 {\"name\":" + body + "}"); break;
          case 6: lines.push_back(time + "/stories/" + story + "/rename/v1 {\"name\":" + body + "}"); break;
          case 7: lines.push_back(time + "/stories/" + story + "/delete/v1 {}"); break;
          default: lines.push_back(time + (pick(2) ? "/addons/kjv/install/v1 {\"name\":" + body + "}" : "/addons/kjv/uninstall/v1 {}"));
        }
      }
    }
    auto joined = [](const std::vector<std::string>& part) {
      std::string text;
      for (const std::string& l : part) text += l + "\n";
      return text;
    };
    MemoryDevice union_device;
    EventStore all{"log-me", "v1", Runners(), union_device, "me"};
    all.ImportRaw(joined(lines));
    MemoryDevice fold_device;
    EventStore fold{"log-me", "v1", Runners(), fold_device, "me"};
    // Folds just the events that survived in the union, so the expected state owes nothing to
    // superseded ones. The union itself must agree with it before any shuffled store is measured
    // against it.
    fold.ImportRaw(FileOf(all));
    const std::string expected = Everything(fold, fold_device);
    ASSERT_EQ(Everything(all, union_device), expected);

    for (int store_run = 0; store_run < 3; ++store_run) {
      std::vector<std::string> shuffled = lines;
      std::shuffle(shuffled.begin(), shuffled.end(), random);
      // Store and device are held by pointer so that a restart can replace both; a store cannot be
      // copied or assigned, and it stays bound to the device it was made with.
      auto device = std::make_unique<MemoryDevice>();
      auto store = std::make_unique<EventStore>("log-me", "v1", Runners(), *device, "me");
      for (std::size_t at = 0; at < shuffled.size();) {
        std::size_t size = 1 + static_cast<std::size_t>(pick(4));
        // Takes one to four lines, cut short at the end of the log. The offset may run past the
        // end afterwards, which just ends the loop.
        std::vector<std::string> part(shuffled.begin() + static_cast<std::ptrdiff_t>(at),
                                      shuffled.begin() + static_cast<std::ptrdiff_t>(std::min(at + size, shuffled.size())));
        // Some parts come back again, as a remote copy read twice would.
        if (at > 0 && pick(3) == 0) part.push_back(shuffled[static_cast<std::size_t>(pick(static_cast<int>(at)))]);
        store->ImportRaw(joined(part));
        at += size;
        if (pick(4) == 0) {  // a restart from what reached the database
          auto restarted_device = std::make_unique<MemoryDevice>(*device);
          auto restarted = std::make_unique<EventStore>("log-me", "v1", Runners(), *restarted_device, "me");
          restarted->Restore(device->Entries("log-me"));
          // The store is replaced before its device, so the old store is destroyed while the
          // device it refers to still exists.
          store = std::move(restarted);
          device = std::move(restarted_device);
        }
      }
      // Compared first by itself, so that a failure tells a wrong set of held events from a wrong
      // fold of the right ones.
      EXPECT_EQ(FileOf(*store), FileOf(fold));
      EXPECT_EQ(Everything(*store, *device), expected);
    }
  }
}

}  // namespace
}  // namespace tovanel
