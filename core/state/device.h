#ifndef TOVANEL_STATE_DEVICE_H_
#define TOVANEL_STATE_DEVICE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "state/json.h"

namespace tovanel {

// What the core needs from the device it runs on: the clock, fresh ids,
// a place for diagnostics, and the local databases. Writes are issued in
// call order and never waited for; the device must land them in that order
// per database name. The core never reads the databases back: it is given
// their contents once, at restore.
class Device {
 public:
  virtual ~Device() = default;

  // Milliseconds since the Unix epoch.
  virtual std::int64_t Now() = 0;
  // A fresh random lower-case UUID.
  virtual std::string NewId() = 0;
  // A developer diagnostic; never shown to the reader.
  virtual void Diagnose(std::string_view message) = 0;
  // Called after every change of the held state, so views can re-read.
  virtual void Changed() = 0;

  // Stores a text, or null, under `key` in database `db`.
  virtual void PutText(std::string_view db, std::string_view key,
                       std::optional<std::string_view> value) = 0;
  // Stores a record (plain data) under `key` in database `db`.
  virtual void PutRecord(std::string_view db, std::string_view key, const Json& value) = 0;
  virtual void Remove(std::string_view db, std::string_view key) = 0;
  // Removes every key of `db`.
  virtual void Clear(std::string_view db) = 0;
  // Deletes the whole database `db`.
  virtual void Drop(std::string_view db) = 0;
};

}  // namespace tovanel

#endif  // TOVANEL_STATE_DEVICE_H_
