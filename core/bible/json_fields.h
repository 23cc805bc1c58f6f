#ifndef TOVANEL_BIBLE_JSON_FIELDS_H_
#define TOVANEL_BIBLE_JSON_FIELDS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tovanel {

// Small readers shared by the Bible file parsers. Each throws
// BibleFormatError with a sentence naming the field.

// Parses JSON text; `what` names the file in the error.
nlohmann::json ParseJson(std::string_view text, std::string_view what);

// A required text field.
std::string TextField(const nlohmann::json& object, const char* key);

// An optional text field, or `fallback` when absent.
std::string OptionalText(const nlohmann::json& object, const char* key, std::string fallback = {});

// A required non-negative integer field.
std::int64_t CountField(const nlohmann::json& object, const char* key);

// A text value that must be plain text (no markup); `what` names it.
std::string PlainTextValue(const nlohmann::json& value, std::string_view what);

}  // namespace tovanel

#endif  // TOVANEL_BIBLE_JSON_FIELDS_H_
