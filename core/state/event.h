#ifndef TOVANEL_STATE_EVENT_H_
#define TOVANEL_STATE_EVENT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "state/json.h"

namespace tovanel {

// One recorded decision. The key (time, collection, object id, action and
// version joined by '/') is the event's identity: two events with the same
// key are the same event wherever they were made. Fields hold only the
// characters their grammar allows (see ParseEventKey), so every key reads
// back to the same five parts.
struct Event {
  std::int64_t time = 0;
  std::string collection;
  std::string object_id;
  std::string action;
  std::string version;
  Json data;  // a record for every tracked event; a text or null may arrive
  std::string key;
  // The event's raw line as read or made, so writing the log out need not
  // write `data` again; empty when not known. When set it equals
  // RawLine(key, ToLocal(event)); whoever changes `data` clears it.
  std::string line;
};

// Builds an event and its key. Throws std::invalid_argument when a part
// holds a character its grammar does not allow or is empty, or when the time
// is negative or beyond what a script number holds exactly.
Event MakeEvent(std::string collection, std::string object_id, std::string action,
                Json data, std::int64_t time, std::string version);

// The five parts of a key, read from the first place in `text` where they
// appear as digits/collection/object id/action/version. Nothing outside that
// match counts. Answers nothing when there is no such place, or when the
// time does not fit a script number exactly.
struct EventKeyParts {
  std::int64_t time;
  std::string_view collection, object_id, action, version;
};
std::optional<EventKeyParts> ParseEventKey(std::string_view text);

// The data a stored payload stands for: the payload read as JSON when it
// is JSON, else the text itself. A null payload is null data.
Json ParsePayload(const std::optional<std::string_view>& payload);

// Rebuilds an event from a stored key and payload, with its canonical key,
// and with its line when the payload is the local form of the data read
// from it. Answers nothing when the key does not parse.
std::optional<Event> ParseEvent(std::string_view key,
                                const std::optional<std::string_view>& payload);

// What the local database stores under the event's key: a text datum bare,
// null as null, anything else as compact JSON.
std::optional<std::string> ToLocal(const Event& event);

// One raw log line: the key, and when the local form is a non-empty text,
// a space and the local form; surrounding white space trimmed.
std::string RawLine(std::string_view key, const std::optional<std::string>& local);

// The event's raw line: the one it carries, else written from its data.
std::string LineOf(const Event& event);

// The leading decimal digits of a key read as a number, 0 without any.
std::int64_t TimeOf(std::string_view key);

// Fold order: time ascending, then key by character codes. Every device
// that holds the same events folds them in this order.
bool FoldsBefore(const Event& a, const Event& b);

// The event as a record: collection, objectId, action, data, time,
// version and key, as the page and the diagnostics show it.
Json ToJson(const Event& event);

// Trims ASCII white space from both ends.
std::string_view Trim(std::string_view text);

}  // namespace tovanel

#endif  // TOVANEL_STATE_EVENT_H_
