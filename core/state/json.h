#ifndef TOVANEL_STATE_JSON_H_
#define TOVANEL_STATE_JSON_H_

#include <string>
#include <string_view>

#include <boost/container/small_vector.hpp>
#include <nlohmann/json.hpp>

namespace tovanel {

// Event data and folded objects keep their fields in the order they were
// written: the raw log line of an event is its data's compact JSON, and two
// devices must write the same bytes for the same event.
using Json = nlohmann::ordered_json;

// Compact JSON text of `value`, as nlohmann's dump() writes it: no white
// space, non-ASCII as it is, integers as they are. Invalid UTF-8 inside a
// text (possible only in data that arrived as a bare text) is written as
// U+FFFD rather than failing.
std::string Dump(const Json& value);

// The same text, appended to `out`.
void AppendJson(std::string& out, const Json& value);

// Reads into `out` the value of `text` when `text` is exactly what Dump
// writes for that value (so the text can stand in for writing it again),
// and answers whether it was; for any other text, JSON or not, `out` is
// left holding some value.
bool ReadCompact(std::string_view text, Json& out);

// One field of a record as it stands in the record's compact text: the
// name as written between its quotes, escapes and all, and the whole text
// of the value. Dump escapes a text one way only, so two names are the
// same exactly when they are written the same.
struct CompactField {
  std::string_view name;
  std::string_view value;
};
using CompactFields = boost::container::small_vector<CompactField, 8>;

// Appends to `fields` the fields of the record `text` writes, when `text`
// is exactly what Dump writes for a record (see ReadCompact), and answers
// whether it was; otherwise `fields` may hold some of them. The fields
// view `text`.
bool SplitCompactRecord(std::string_view text, CompactFields& fields);

// True for every value that a script would treat as true: not null, false,
// 0 or the empty text.
bool Truthy(const Json& value);

// The value's field `name` when `value` is a record that has it, else null.
const Json& Field(const Json& value, std::string_view name);

// Makes `slot` hold `value` (a view of a text, a number or a truth value),
// built where it stands: `slot = value` would build a temporary value and
// free it again. `value` must not view a text that `slot` holds.
template <typename T>
void Put(Json& slot, const T& value) {
  Json::json_serializer<T, void>::to_json(slot, value);
}

// The field as text when it is a text, else the empty text.
std::string TextField(const Json& value, std::string_view name);

// The value written out as a script's String() would: texts as they are,
// numbers in their shortest form, absent as "undefined".
std::string ScriptString(const Json* value);

}  // namespace tovanel

#endif  // TOVANEL_STATE_JSON_H_
