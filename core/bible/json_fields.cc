/*
 * Reads single values out of parsed JSON and turns each mismatch into a BibleFormatError that
 * names the field or value.
 */
#include "bible/json_fields.h"

#include "bible/format_error.h"

namespace tovanel {

using nlohmann::json;

json ParseJson(std::string_view text, std::string_view what) {
  // With exceptions turned off, a syntax error gives a discarded value, which is reported below in
  // the project's own error type.
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded()) throw BibleFormatError(std::string(what) + " is not JSON");
  if (!doc.is_object() && !doc.is_array()) throw BibleFormatError(std::string(what) + " is not a JSON object or list");
  return doc;
}

std::string TextField(const json& object, const char* key) {
  if (!object.is_object() || !object.contains(key) || !object[key].is_string()) {
    throw BibleFormatError(std::string(key) + " is missing or not text");
  }
  return object[key].get<std::string>();
}

std::string OptionalText(const json& object, const char* key, std::string fallback) {
  // Only absence gives the fallback; a field that is present but null or a number still throws in
  // TextField.
  if (!object.contains(key)) return fallback;
  return TextField(object, key);
}

std::int64_t CountField(const json& object, const char* key) {
  if (!object.contains(key) || !object[key].is_number_integer() || object[key].get<std::int64_t>() < 0) {
    throw BibleFormatError(std::string(key) + " is missing or not a whole number");
  }
  return object[key].get<std::int64_t>();
}

std::string PlainTextValue(const json& value, std::string_view what) {
  if (!value.is_string()) throw BibleFormatError(std::string(what) + " is not text");
  std::string text = value.get<std::string>();
  // A "<" counts as markup only before a lower-case letter or "/", so "a < b" passes and "<i>"
  // does not. Writing the bound as i + 1 keeps it right for empty text, where size() - 1 would
  // wrap around.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const char next = text[i + 1];
    if (text[i] == '<' && ((next >= 'a' && next <= 'z') || next == '/')) {
      throw BibleFormatError(std::string(what) + " holds markup: " + text);
    }
  }
  return text;
}

}  // namespace tovanel
