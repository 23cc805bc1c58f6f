/*
 * Runs a MultipleEventStore over an in-memory device and checks it from both sides: by what the
 * store answers, and by the records and the list of writes the device has kept. The tests set the
 * clock by hand through device.now, so the order of events is known beforehand. The last test
 * copies the device and restores a second store from it, as a new start would.
 */
#include "state/multi_event_store.h"

#include <gtest/gtest.h>

#include "state/runners.h"
#include "state/testing.h"

namespace tovanel {
namespace {

class MultipleEventStoreTest : public ::testing::Test {
 protected:
  // Declared before `state`, which refers to it and so must be built later and destroyed earlier.
  MemoryDevice device;
  MultipleEventStore state{"tovanelbooks", "v1", Runners(), device};
};

TEST_F(MultipleEventStoreTest, ConfigurationsAreWholeRecordsPerIdentity) {
  std::string id = state.CreateDB("", Json{{"sync", {{"kind", "s3"}}}, {"etag", "x"}});
  EXPECT_EQ(id, "00000000-0000-4000-8000-000000000001");
  EXPECT_EQ(state.GetConfig("nobody"), Json::object());
  // "etag" is replaced, "lastSync" is added, and "sync" stays because the changes do not name it.
  state.UpdateConfig(id, Json{{"etag", "y"}, {"lastSync", 5}});
  EXPECT_EQ(state.GetConfig(id), (Json{{"sync", {{"kind", "s3"}}}, {"etag", "y"}, {"lastSync", 5}}));
  EXPECT_EQ(device.records["tovanelbooks"][id], state.GetConfig(id));
  // Unlike UpdateConfig, this leaves none of the earlier fields.
  state.SetConfig(id, Json{{"only", true}});
  EXPECT_EQ(state.GetConfig(id), (Json{{"only", true}}));
}

TEST_F(MultipleEventStoreTest, ChangesToAnIdentityNoLongerHeldAreDropped) {
  std::string id = state.CreateDB("gone", Json{{"sync", {{"kind", "s3"}}}});
  state.DeleteDB(id);
  // Counted after the deletion, so that any write made by UpdateConfig would show as a difference.
  std::size_t writes = device.writes.size();
  state.UpdateConfig(id, Json{{"syncedAt", 5}});
  EXPECT_EQ(state.GetConfig(id), Json::object());
  EXPECT_FALSE(device.records["tovanelbooks"].contains(id));
  EXPECT_EQ(device.writes.size(), writes);
}

TEST_F(MultipleEventStoreTest, DeleteForgetsAtOnceAndDropsTheLog) {
  std::string id = state.CreateDB("abc", Json{{"a", 1}});
  state.Track(id, "notes", "n", "create", Json::object());
  state.DeleteDB(id);
  EXPECT_EQ(state.GetConfig(id), Json::object());
  EXPECT_EQ(state.Log(id), nullptr);
  // The log's database is dropped before the configuration entry is removed.
  EXPECT_EQ(device.writes[device.writes.size() - 2], "drop tovanelbooks-abc");
  EXPECT_EQ(device.writes.back(), "remove tovanelbooks abc");
  // An event for a deleted identity must throw, not quietly open a new log.
  EXPECT_THROW(state.Track(id, "notes", "n", "update", Json::object()), std::invalid_argument);
}

TEST_F(MultipleEventStoreTest, ReadsOverEveryLogOrderByCreation) {
  state.CreateDB("a");
  state.CreateDB("b");
  // The log opened first gets the later time, so the expected order can only come from sorting by
  // creation. The two objects made at 10 then show that ties keep their log order.
  device.now = 20;
  state.Track("a", "stories", "late", "create", Json{{"name", "late"}});
  device.now = 10;
  state.Track("b", "stories", "early", "create", Json{{"name", "early"}});
  state.Track("b", "stories", "early2", "create", Json{{"name", "early2"}});
  std::vector<std::string> ids;
  for (const FoldedObject* s : state.FindAll("", "stories")) ids.push_back(TextField(*s, "id"));
  EXPECT_EQ(ids, (std::vector<std::string>{"early", "early2", "late"}));
  EXPECT_EQ(state.FindAll("a", "stories").size(), 1u);
  EXPECT_EQ(state.FindAllEvents("").front()->object_id(), "early");
  EXPECT_TRUE(state.FindById("", "stories", "late"));
}

TEST_F(MultipleEventStoreTest, RestoreHoldsEveryIdentityWithItsLogFolded) {
  state.CreateDB("a", Json{{"k", 1}});
  state.Track("a", "notes", "n", "create", Json{{"body", "kept"}});
  state.CreateDB("b");
  // The second store works on a copy, so nothing it does touches the first one's device.
  MemoryDevice later = device;
  MultipleEventStore again{"tovanelbooks", "v1", Runners(), later};
  std::vector<StoredIdentity> stored;
  for (const auto& [id, config] : device.records["tovanelbooks"]) {
    stored.push_back({id, config, device.Entries("tovanelbooks-" + id)});
  }
  again.Restore(stored);
  EXPECT_EQ(again.Ids(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(again.GetConfig("a"), (Json{{"k", 1}}));
  EXPECT_EQ(TextField(*again.FindById("a", "notes", "n"), "body"), "kept");
}

}  // namespace
}  // namespace tovanel
