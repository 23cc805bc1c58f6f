// Reads arbitrary bytes as a stored key and payload: a parsed event must
// carry a canonical key that parses back to itself, its line must be the
// one its local form writes, the fields split off the payload or the local
// form must be those of the data the local form reads as, and the data
// must be stable: an event made from it reads back the same. The compact
// reader must agree with the general one on all it accepts, and the
// compact writer with the library's writer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "state/event.h"
#include "state/folded_object.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovanel;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t split = input.find('\t');
  std::string_view key = input.substr(0, split);
  std::optional<std::string_view> payload;
  if (split != std::string_view::npos) payload = input.substr(split + 1);
  if (payload) {
    Json general = Json::parse(payload->begin(), payload->end(), nullptr, false);
    Json compact;
    if (ReadCompact(*payload, compact)) {
      if (general.is_discarded() || compact != general || Dump(general) != *payload) std::abort();
    }
    // Dump writes what the library writes, for data read as JSON and for
    // any bytes held as a bare text.
    for (const Json& value : {general, Json(std::string(*payload))}) {
      if (!value.is_discarded() &&
          Dump(value) != value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace)) {
        std::abort();
      }
    }
  }
  DataFields read;
  std::optional<Event> event = ParseEvent(key, payload, &read);
  if (!event) return 0;
  if (event->line() != RawLine(event->key(), event->local())) std::abort();
  std::optional<Event> again = ParseEvent(event->key(), std::nullopt);
  if (!again || again->key() != event->key()) std::abort();
  Json carried = event->data();
  auto same_record = [&](const CompactFields& fields) {
    FoldedObject object;
    object.SetAll(fields);
    return Dump(object) == Dump(carried);
  };
  if (read.split && (event->local() != read.text || !same_record(read.fields))) std::abort();
  CompactFields fields;
  if (event->local() && SplitCompactRecord(*event->local(), fields) && !same_record(fields)) std::abort();
  Event made = MakeEvent(std::string(event->collection()), std::string(event->object_id()),
                         std::string(event->action()), carried, event->time(), std::string(event->version()));
  if (made.key() != event->key() || Dump(made.data()) != Dump(carried)) std::abort();
  return 0;
}
