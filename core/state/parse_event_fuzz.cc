// Reads arbitrary bytes as a stored key and payload: a parsed event must
// carry a canonical key that parses back to itself, and its local form
// must read back to the same data.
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
  std::optional<Event> event = ParseEvent(key, payload);
  if (!event) return 0;
  std::optional<Event> again = ParseEvent(event->key, std::nullopt);
  if (!again || again->key != event->key) std::abort();
  std::optional<std::string> local = ToLocal(*event);
  Json back = ParsePayload(local ? std::optional<std::string_view>(*local) : std::nullopt);
  if (Dump(back) != Dump(event->data)) std::abort();
  RawLine(event->key, local);
  return 0;
}
