#include "state/json.h"

namespace tovanel {

std::string Dump(const Json& value) {
  return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

bool Truthy(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      return false;
    case Json::value_t::boolean:
      return value.get<bool>();
    case Json::value_t::string:
      return !value.get_ref<const std::string&>().empty();
    case Json::value_t::number_integer:
      return value.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned:
      return value.get<std::uint64_t>() != 0;
    case Json::value_t::number_float: {
      double d = value.get<double>();
      return d == d && d != 0;
    }
    default:
      return true;
  }
}

const Json& Field(const Json& value, const char* name) {
  static const Json kNull;
  if (!value.is_object()) return kNull;
  auto it = value.find(name);
  return it == value.end() ? kNull : *it;
}

std::string TextField(const Json& value, const char* name) {
  const Json& f = Field(value, name);
  return f.is_string() ? f.get<std::string>() : std::string();
}

std::string ScriptString(const Json* value) {
  if (value == nullptr) return "undefined";
  if (value->is_string()) return value->get<std::string>();
  if (value->is_object()) return "[object Object]";
  if (value->is_array()) {
    std::string out;
    for (std::size_t i = 0; i < value->size(); ++i) {
      if (i) out += ',';
      const Json& item = (*value)[i];
      if (!item.is_null()) out += ScriptString(&item);
    }
    return out;
  }
  if (value->is_number_float()) {
    double d = value->get<double>();
    if (d == static_cast<double>(static_cast<std::int64_t>(d)) && d > -1e15 && d < 1e15) {
      return std::to_string(static_cast<std::int64_t>(d));
    }
  }
  return Dump(*value);
}

}  // namespace tovanel
