#ifndef TOVANEL_STATE_EVENT_H_
#define TOVANEL_STATE_EVENT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "state/json.h"

namespace tovanel {

// The five parts of a key, read from the first place in `text` where they
// appear as digits/collection/object id/action/version. Nothing outside that
// match counts. Answers nothing when there is no such place, or when the
// time does not fit a script number exactly.
struct EventKeyParts {
  std::int64_t time;
  std::string_view digits;  // the time as written, less leading zeros
  std::string_view collection, object_id, action, version;
};
std::optional<EventKeyParts> ParseEventKey(std::string_view text);

// The fields of an event's data as ParseEvent split them off: when `split`,
// they view `text`, a text the same as the event's local form. Not split,
// the local form alone tells what the data is.
struct DataFields {
  std::string_view text;
  CompactFields fields;
  bool split = false;
};

// One recorded decision, held as the text the local database stores for
// it. The key (time, collection, object id, action and version joined by
// '/') is the event's identity: two events with the same key are the same
// event wherever they were made. Fields hold only the characters their
// grammar allows (see ParseEventKey), so every key reads back to the same
// five parts. The data is read from its local form when asked for, which
// gives what a restore from the database would give.
class Event {
 public:
  Event() = default;

  std::int64_t time() const { return time_; }
  std::string_view key() const { return std::string_view(text_).substr(0, version_end_); }
  std::string_view collection() const { return Part(collection_start_, id_start_); }
  std::string_view object_id() const { return Part(id_start_, action_start_); }
  std::string_view action() const { return Part(action_start_, version_start_); }
  std::string_view version() const { return Part(version_start_, version_end_ + 1); }

  // What the local database stores under the key: a text datum bare, null
  // as nothing, anything else as compact JSON.
  std::optional<std::string_view> local() const;
  // The raw log line: the key, and when the local form is a non-empty
  // text, a space and the local form; surrounding white space trimmed.
  std::string_view line() const;
  // The data, read from the local form: JSON when it reads as JSON, else
  // the text itself; null for none.
  Json data() const;

 private:
  friend Event MakeEvent(std::string collection, std::string object_id, std::string action,
                         const Json& data, std::int64_t time, std::string version);
  friend std::optional<Event> ParseEvent(std::string_view key, const std::optional<std::string_view>& payload,
                                         DataFields* fields);
  Event(const EventKeyParts& parts, const std::optional<std::string_view>& local);
  std::string_view Part(std::uint32_t from, std::uint32_t to) const {
    return std::string_view(text_).substr(from, to - from - 1);
  }

  // The canonical key; then, unless the data is null, one space and the
  // local form. The parts end one place before the next one starts.
  std::string text_;
  std::int64_t time_ = 0;
  std::uint32_t collection_start_ = 0, id_start_ = 0, action_start_ = 0, version_start_ = 0, version_end_ = 0;
};

// Builds an event and its key, with the local form of `data`. Throws
// std::invalid_argument when a part holds a character its grammar does not
// allow or is empty, or when the time is negative or beyond what a script
// number holds exactly.
Event MakeEvent(std::string collection, std::string object_id, std::string action, const Json& data,
                std::int64_t time, std::string version);

// What the local database stores for `data`: a text bare, null as
// nothing, anything else as compact JSON, which is written to `written`.
std::optional<std::string_view> LocalForm(const Json& data, std::string& written);

// The data a stored payload stands for: the payload read as JSON when it
// is JSON, else the text itself. A null payload is null data.
Json ParsePayload(const std::optional<std::string_view>& payload);

// Rebuilds an event from a stored key and payload, with its canonical key
// and the local form of the data read from the payload. When the payload
// is a record written as Dump writes it, it is its own local form, and its
// fields go to `fields` when given, saving a second read. Answers nothing
// when the key does not parse.
std::optional<Event> ParseEvent(std::string_view key, const std::optional<std::string_view>& payload,
                                DataFields* fields = nullptr);

// One raw log line: the key, and when the local form is a non-empty text,
// a space and the local form; surrounding white space trimmed.
std::string RawLine(std::string_view key, const std::optional<std::string_view>& local);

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
