#ifndef TOVANEL_STATE_MULTI_EVENT_STORE_H_
#define TOVANEL_STATE_MULTI_EVENT_STORE_H_

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "state/event_store.h"

namespace tovanel {

// What the device holds of one identity at start: its configuration and
// the pairs of its log database.
struct StoredIdentity {
  std::string id;
  Json config;
  std::vector<StoredEntry> entries;
};

// Every identity's log on this device, each an EventStore in a database
// named "<name>-<identity id>", and every identity's configuration record
// in the database "<name>", keyed by identity id.
//
// The store has no notion of an identity in use: every operation names
// one. Reads given an empty id answer over every log, in the order the
// logs were opened. An identity exists exactly when its configuration does.
class MultipleEventStore {
 public:
  MultipleEventStore(std::string name, std::string version, const RunnerTable& runners, Device& device);

  // Opens a log for `id` (a fresh UUID when empty) and saves its
  // configuration; answers the id.
  std::string CreateDB(std::string id, Json config = Json::object());
  // Forgets the log and configuration at once, then drops the database
  // and removes the configuration entry.
  void DeleteDB(std::string_view id);

  // The configuration record, or an empty record.
  Json GetConfig(std::string_view id) const;
  // Replaces the record whole and saves it.
  void SetConfig(std::string_view id, Json config);
  // Lays `changes` over the held record, field by field, and saves it. An
  // identity without a record (deleted while a sync of it was still running)
  // gets none: changes to it are dropped, so it never comes back empty at
  // the next start.
  void UpdateConfig(std::string_view id, const Json& changes);

  // Throw std::invalid_argument when the identity is not held.
  Event Track(std::string_view id, std::string_view collection, std::string object_id,
              std::string_view action, Json data = Json::object());
  bool ImportRaw(std::string_view id, std::string_view text);

  std::vector<const Event*> FindAllEvents(std::string_view id) const;
  // Objects ordered by createdAt, stably, so objects of one millisecond
  // stay in log order.
  std::vector<const FoldedObject*> FindAll(std::string_view id, std::string_view collection) const;
  std::vector<const FoldedObject*> FindAllWithDeleted(std::string_view id, std::string_view collection) const;
  const FoldedObject* FindById(std::string_view id, std::string_view collection, std::string_view object_id) const;

  // Holds every stored identity's configuration, opens its log, and folds
  // every log.
  void Restore(const std::vector<StoredIdentity>& identities);

  // The log of an identity, or nullptr.
  EventStore* Log(std::string_view id) const;
  // The identity ids held, in the order their logs were opened.
  std::vector<std::string> Ids() const;

 private:
  EventStore& Open(const std::string& id);
  EventStore& Require(std::string_view id) const;
  std::vector<EventStore*> Logs(std::string_view id) const;

  std::string name_;
  std::string version_;
  const RunnerTable& runners_;
  Device& device_;
  std::vector<std::pair<std::string, std::unique_ptr<EventStore>>> logs_;
  std::vector<std::pair<std::string, Json>> configs_;
};

}  // namespace tovanel

#endif  // TOVANEL_STATE_MULTI_EVENT_STORE_H_
