/*
 * Stands in for a device by holding in memory what it is told to store. Each put, remove, clear or
 * drop adds one line to `writes` and then changes the maps, so both the order of the writes and
 * their result can be checked. Entries() turns a text database back into pairs.
 */
#ifndef TOVANEL_STATE_TESTING_H_
#define TOVANEL_STATE_TESTING_H_

// A device for tests and benchmarks: a settable clock, counted ids, and
// the local databases as maps, with every write and diagnostic recorded.

#include <map>
#include <string>
#include <vector>

#include "state/device.h"
#include "state/event_store.h"

namespace tovanel {

class MemoryDevice : public Device {
 public:
  std::int64_t now = 1700000000000;
  int next_id = 0;
  int changes = 0;
  std::vector<std::string> diagnostics;
  std::vector<std::string> writes;  // "put db key", "remove db key", ...
  // A key held with nullopt is a pair without text, which is not the same as a missing key.
  std::map<std::string, std::map<std::string, std::optional<std::string>>> texts;
  std::map<std::string, std::map<std::string, Json>> records;

  std::int64_t Now() override { return now; }
  std::string NewId() override {
    char id[40];
    // Counts up first, so the first id ends in 000000000001.
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", ++next_id);
    return id;
  }
  void Diagnose(std::string_view message) override { diagnostics.emplace_back(message); }
  void Changed() override { ++changes; }
  void PutText(std::string_view db, std::string_view key, std::optional<std::string_view> value) override {
    writes.push_back("put " + std::string(db) + " " + std::string(key));
    texts[std::string(db)][std::string(key)] = value;
  }
  void PutRecord(std::string_view db, std::string_view key, const Json& value) override {
    writes.push_back("put " + std::string(db) + " " + std::string(key));
    records[std::string(db)][std::string(key)] = value;
  }
  void Remove(std::string_view db, std::string_view key) override {
    writes.push_back("remove " + std::string(db) + " " + std::string(key));
    // The call does not say which kind of value the key holds, so both maps are cleared of it.
    texts[std::string(db)].erase(std::string(key));
    records[std::string(db)].erase(std::string(key));
  }
  void Clear(std::string_view db) override {
    writes.push_back("clear " + std::string(db));
    texts.erase(std::string(db));
    records.erase(std::string(db));
  }
  // Leaves the maps just as Clear does; only the line in `writes` tells the two apart.
  void Drop(std::string_view db) override {
    writes.push_back("drop " + std::string(db));
    texts.erase(std::string(db));
    records.erase(std::string(db));
  }

  // The pairs of one log database, as a restore is given them.
  std::vector<StoredEntry> Entries(const std::string& db) const {
    std::vector<StoredEntry> out;
    auto found = texts.find(db);
    if (found == texts.end()) return out;
    for (const auto& [key, value] : found->second) {
      // The text is a view into `texts`, so the result must be used before that database changes.
      out.push_back({key, value ? std::optional<std::string_view>(*value) : std::nullopt});
    }
    return out;
  }
};

}  // namespace tovanel

#endif  // TOVANEL_STATE_TESTING_H_
