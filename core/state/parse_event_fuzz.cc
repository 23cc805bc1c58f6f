// Reads arbitrary bytes as a stored key and payload: a parsed event must
// carry a canonical key that parses back to itself, and its local form must
// be stable: a text datum is stored bare, so a text that reads as JSON (the
// text "1") comes back as that JSON, and from then on stays the same. The
// line an event keeps from its payload must be the one its data writes, and
// the compact reader must agree with the general one on all it accepts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "state/event.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovanel;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t split = input.find('\t');
  std::string_view key = input.substr(0, split);
  std::optional<std::string_view> payload;
  if (split != std::string_view::npos) payload = input.substr(split + 1);
  if (payload) {
    if (std::optional<Json> compact = ReadCompact(*payload)) {
      Json general = Json::parse(payload->begin(), payload->end(), nullptr, false);
      if (general.is_discarded() || *compact != general || Dump(general) != *payload) std::abort();
    }
  }
  std::optional<Event> event = ParseEvent(key, payload);
  if (!event) return 0;
  if (!event->line.empty() && event->line != RawLine(event->key, ToLocal(*event))) std::abort();
  std::optional<Event> again = ParseEvent(event->key, std::nullopt);
  if (!again || again->key != event->key) std::abort();
  auto round_trip = [](const Event& e) {
    std::optional<std::string> local = ToLocal(e);
    return ParsePayload(local ? std::optional<std::string_view>(*local) : std::nullopt);
  };
  Event stored = *event;
  stored.data = round_trip(*event);
  if (Dump(round_trip(stored)) != Dump(stored.data)) std::abort();
  RawLine(event->key, ToLocal(stored));
  return 0;
}
