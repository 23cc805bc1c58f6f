/*
 * Holds two lists keyed by identity id, the open logs and the configuration records, and searches
 * them linearly. Events are written through Require, which throws for an id without a log; reads
 * go through Logs, where an empty id means all logs and an unknown one means none. Configuration
 * changes reach the list first, then the device, and Changed() comes last. At start, Restore fills
 * both lists from what was stored.
 */
#include "state/multi_event_store.h"

#include <algorithm>
#include <stdexcept>

namespace tovanel {

// `runners` and `device` are kept by reference, so both must outlive the store.
MultipleEventStore::MultipleEventStore(std::string name, std::string version, const RunnerTable& runners,
                                       Device& device)
    : name_(std::move(name)), version_(std::move(version)), runners_(runners), device_(device) {}

// The pointer stays good while other logs are opened, because the list owns each log through a
// unique_ptr; DeleteDB of the identity ends it.
EventStore* MultipleEventStore::Log(std::string_view id) const {
  for (const auto& [held, log] : logs_) {
    if (held == id) return log.get();
  }
  return nullptr;
}

std::vector<std::string> MultipleEventStore::Ids() const {
  std::vector<std::string> ids;
  for (const auto& entry : logs_) ids.push_back(entry.first);
  return ids;
}

// An id that is already open keeps its log, so calling CreateDB again for it replaces the
// configuration and leaves the events alone.
EventStore& MultipleEventStore::Open(const std::string& id) {
  if (EventStore* log = Log(id)) return *log;
  logs_.emplace_back(id, std::make_unique<EventStore>(name_ + "-" + id, version_, runners_, device_, id));
  return *logs_.back().second;
}

EventStore& MultipleEventStore::Require(std::string_view id) const {
  EventStore* log = Log(id);
  if (!log) throw std::invalid_argument("No identity " + std::string(id) + " on this device.");
  return *log;
}

// An unknown id gives an empty list, so the reads built on this answer with nothing where Track
// and ImportRaw throw.
std::vector<EventStore*> MultipleEventStore::Logs(std::string_view id) const {
  std::vector<EventStore*> out;
  if (id.empty()) {
    for (const auto& entry : logs_) out.push_back(entry.second.get());
  } else if (EventStore* log = Log(id)) {
    out.push_back(log);
  }
  return out;
}

std::string MultipleEventStore::CreateDB(std::string id, Json config) {
  if (id.empty()) id = device_.NewId();
  // The id names a database and leads every key of its log.
  MakeEvent("identities", id, "create", nullptr, 0, version_);
  // Comes after MakeEvent, so an id on which that throws leaves neither a log nor a configuration
  // behind.
  Open(id);
  SetConfig(id, std::move(config));
  return id;
}

void MultipleEventStore::DeleteDB(std::string_view id) {
  // A copy, because `id` may view a string inside the very entries erased below, and the name is
  // still needed for Remove.
  std::string held(id);
  auto log = std::find_if(logs_.begin(), logs_.end(), [&](const auto& e) { return e.first == held; });
  if (log != logs_.end()) {
    // Must precede the erase, which destroys the log.
    log->second->Teardown();
    logs_.erase(log);
  } else {
    // Without an open log the database is dropped by name, put together the same way as in Open.
    device_.Drop(name_ + "-" + held);
  }
  std::erase_if(configs_, [&](const auto& e) { return e.first == held; });
  device_.Remove(name_, held);
  device_.Changed();
}

Json MultipleEventStore::GetConfig(std::string_view id) const {
  for (const auto& [held, config] : configs_) {
    if (held == id) return config;
  }
  return Json::object();
}

void MultipleEventStore::SetConfig(std::string_view id, Json config) {
  if (!config.is_object()) config = Json::object();
  auto it = std::find_if(configs_.begin(), configs_.end(), [&](const auto& e) { return e.first == id; });
  if (it == configs_.end()) {
    // Copied rather than moved, since `config` is still to be written to the device below.
    configs_.emplace_back(std::string(id), config);
  } else {
    it->second = config;
  }
  device_.PutRecord(name_, id, config);
  device_.Changed();
}

void MultipleEventStore::UpdateConfig(std::string_view id, const Json& changes) {
  auto held = std::find_if(configs_.begin(), configs_.end(), [&](const auto& e) { return e.first == id; });
  if (held == configs_.end()) return;
  Json config = held->second;
  // Only top-level fields are laid over: {"a":1,"b":{"x":1}} changed by {"b":{"y":2}} becomes
  // {"a":1,"b":{"y":2}}. A null is stored as null and does not remove the field. Changes that are
  // not a record save the held one again as it was.
  if (changes.is_object()) {
    for (auto it = changes.begin(); it != changes.end(); ++it) config[it.key()] = it.value();
  }
  SetConfig(id, std::move(config));
}

Event MultipleEventStore::Track(std::string_view id, std::string_view collection, std::string object_id,
                                std::string_view action, Json data) {
  return Require(id).Track(collection, std::move(object_id), action, std::move(data));
}

bool MultipleEventStore::ImportRaw(std::string_view id, std::string_view text) {
  return Require(id).ImportRaw(text);
}

std::vector<const Event*> MultipleEventStore::FindAllEvents(std::string_view id) const {
  std::vector<EventStore*> logs = Logs(id);
  // A single log answers in its own order, with no merging.
  if (logs.size() == 1) return logs[0]->FindAllEvents();
  std::vector<const Event*> out;
  for (EventStore* log : logs) {
    for (const Event& e : log->events()) out.push_back(&e);
  }
  // Events of which neither folds before the other stay in the order their logs were opened.
  std::stable_sort(out.begin(), out.end(), [](const Event* a, const Event* b) { return FoldsBefore(*a, *b); });
  return out;
}

std::vector<const FoldedObject*> MultipleEventStore::FindAllWithDeleted(std::string_view id,
                                                                        std::string_view collection) const {
  std::vector<const FoldedObject*> out;
  for (EventStore* log : Logs(id)) {
    std::vector<const FoldedObject*> some = log->FindAllWithDeleted(collection);
    out.insert(out.end(), some.begin(), some.end());
  }
  std::stable_sort(out.begin(), out.end(), [](const FoldedObject* a, const FoldedObject* b) { return CreatedAt(*a) < CreatedAt(*b); });
  return out;
}

std::vector<const FoldedObject*> MultipleEventStore::FindAll(std::string_view id, std::string_view collection) const {
  std::vector<const FoldedObject*> out = FindAllWithDeleted(id, collection);
  // Filtering after the sort keeps the order by creation.
  std::erase_if(out, [](const FoldedObject* o) { return IsDeleted(*o); });
  return out;
}

const FoldedObject* MultipleEventStore::FindById(std::string_view id, std::string_view collection,
                                                 std::string_view object_id) const {
  // With an empty id, the log opened first wins when several hold the same object id.
  for (EventStore* log : Logs(id)) {
    if (const FoldedObject* found = log->FindById(collection, object_id)) return found;
  }
  return nullptr;
}

void MultipleEventStore::Restore(const std::vector<StoredIdentity>& identities) {
  // Folding waits until all identities have their configuration and log. The log pointers
  // collected here survive the growth of `logs_`, and the others view `identities`, which outlives
  // this call.
  std::vector<std::pair<EventStore*, const StoredIdentity*>> opened;
  for (const StoredIdentity& stored : identities) {
    // Set in memory without PutRecord, since the record came from the device.
    Json config = stored.config.is_object() ? stored.config : Json::object();
    auto it = std::find_if(configs_.begin(), configs_.end(), [&](const auto& e) { return e.first == stored.id; });
    if (it == configs_.end()) {
      configs_.emplace_back(stored.id, std::move(config));
    } else {
      it->second = std::move(config);
    }
    opened.emplace_back(&Open(stored.id), &stored);
  }
  for (auto& [log, stored] : opened) log->Restore(stored->entries);
  device_.Changed();
}

}  // namespace tovanel
