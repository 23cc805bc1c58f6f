/*
 * Turns a release manifest into an Offer or a Download, and builds the address it is fetched from.
 * ParseOffer and ParseDownload each parse the same body afresh through Object, so neither depends
 * on the other having run. Field access goes through Text and Required, which name the field and
 * its place in the message. The date and version checks throw std::invalid_argument, and
 * ParseOffer rewraps it as UpdateError with the field's name in front.
 */
#include "updater/manifest.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <optional>

#include "updater/minisign.h"

namespace tovanel::shell {
namespace {

using nlohmann::json;

// The text field `name` of `object`, or nothing when absent; a field of
// another type is refused.
std::optional<std::string> Text(const json& object, std::string_view name, std::string_view where) {
  const auto it = object.find(name);
  // An explicit JSON null counts as absent, so `"notes": null` is accepted, while Required reports
  // a null field as missing.
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    throw UpdateError("invalid type for `" + std::string(name) + "` in " + std::string(where) + ": expected a string");
  }
  return it->get<std::string>();
}

std::string Required(const json& object, std::string_view name, std::string_view where) {
  std::optional<std::string> value = Text(object, name, where);
  if (!value) throw UpdateError(std::string(where) + " has no `" + std::string(name) + "`");
  return *value;
}

int Digits(std::string_view text, size_t at, size_t count) {
  if (at + count > text.size()) throw std::invalid_argument("the date-time ends too early");
  int value = 0;
  const char* begin = text.data() + at;
  const auto [end, error] = std::from_chars(begin, begin + count, value);
  // from_chars stops at the first character that is not a digit and accepts a minus sign.
  // Comparing `end` refuses "2a" for two digits, and the sign test refuses "-026" for four.
  if (error != std::errc() || end != begin + count || *begin == '-' || *begin == '+') {
    throw std::invalid_argument("expected " + std::to_string(count) + " digits at position " + std::to_string(at));
  }
  return value;
}

// `allowed` is a set of alternatives, but the message names only its first character: for "Tt " a
// wrong separator is reported as expected 'T'.
void Expect(std::string_view text, size_t at, std::string_view allowed) {
  if (at >= text.size() || allowed.find(text[at]) == std::string_view::npos) {
    throw std::invalid_argument("expected '" + std::string(allowed.substr(0, 1)) + "' at position " + std::to_string(at));
  }
}

void InRange(int value, int low, int high, const char* what) {
  if (value < low || value > high) throw std::invalid_argument(std::string(what) + " is out of range");
}

constexpr std::string_view kWhere = "the release JSON";

json Object(std::string_view body) {
  // The last argument turns off exceptions: bad JSON gives a discarded value, so both kinds of
  // failure share the message below.
  json manifest = json::parse(body, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object()) {
    throw UpdateError("Could not fetch a valid release JSON from the remote: the answer is not a JSON object");
  }
  return manifest;
}

}  // namespace

PlatformKeys KeysFor(std::string_view target, std::string_view arch) {
  const std::string plain = std::string(target) + "-" + std::string(arch);
  return {plain + "-app", plain};
}

void CheckRfc3339(std::string_view t) {
  const int year = Digits(t, 0, 4);
  Expect(t, 4, "-");
  const int month = Digits(t, 5, 2);
  Expect(t, 7, "-");
  const int day = Digits(t, 8, 2);
  Expect(t, 10, "Tt ");
  const int hour = Digits(t, 11, 2);
  Expect(t, 13, ":");
  const int minute = Digits(t, 14, 2);
  Expect(t, 16, ":");
  const int second = Digits(t, 17, 2);
  // The month must be checked before the day, because it indexes kDays. February gets its extra
  // day in 2024 and 2000, but not in 1900.
  InRange(month, 1, 12, "the month");
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  InRange(day, 1, kDays[month - 1] + (month == 2 && leap ? 1 : 0), "the day");
  InRange(hour, 0, 23, "the hour");
  InRange(minute, 0, 59, "the minute");
  InRange(second, 0, 60, "the second");  // 60 is a leap second
  // The fixed part, "2026-12-17T09:30:00", fills positions 0 to 18; an optional fraction and a
  // required zone follow.
  size_t at = 19;
  if (at < t.size() && t[at] == '.') {
    const size_t start = ++at;
    while (at < t.size() && t[at] >= '0' && t[at] <= '9') ++at;
    if (at == start) throw std::invalid_argument("expected digits after '.' at position " + std::to_string(start));
  }
  if (at < t.size() && (t[at] == 'Z' || t[at] == 'z')) {
    ++at;
  } else {
    // An offset such as "+01:00" takes six characters. Starting at 19, the hours are at 20, the
    // colon at 22 and the minutes at 23, so `at` ends at 25.
    Expect(t, at, "+-");
    InRange(Digits(t, at + 1, 2), 0, 23, "the offset's hours");
    Expect(t, at + 3, ":");
    InRange(Digits(t, at + 4, 2), 0, 59, "the offset's minutes");
    at += 6;
  }
  if (at != t.size()) throw std::invalid_argument("unexpected text after the date-time at position " + std::to_string(at));
}

Offer ParseOffer(std::string_view body) {
  const json manifest = Object(body);
  Offer offer;
  offer.version_text = Required(manifest, "version", kWhere);
  try {
    offer.version = ParseVersion(offer.version_text);
  } catch (const std::invalid_argument& e) {
    throw UpdateError("invalid value for `version`: " + std::string(e.what()));
  }
  Text(manifest, "notes", kWhere);  // not shown, but must be text
  if (std::optional<std::string> date = Text(manifest, "pub_date", kWhere)) {
    try {
      CheckRfc3339(*date);
    } catch (const std::invalid_argument& e) {
      throw UpdateError("invalid value for `pub_date`: " + std::string(e.what()));
    }
  }
  return offer;
}

Download ParseDownload(std::string_view body, const PlatformKeys& keys) {
  const json manifest = Object(body);
  std::string where(kWhere);
  // Without `platforms` the manifest itself is the entry. The pointer refers into `manifest`,
  // which therefore has to stay alive until the fields are read.
  const json* entry = &manifest;
  if (const auto platforms = manifest.find("platforms"); platforms != manifest.end()) {
    if (!platforms->is_object()) throw UpdateError("invalid type for `platforms` in the release JSON: expected an object");
    auto found = platforms->find(keys.with_bundle);
    // The plain key is tried only when the bundle key is absent. A bundle entry that is present
    // but faulty is an error, not a reason to fall back.
    if (found == platforms->end()) found = platforms->find(keys.plain);
    if (found == platforms->end()) {
      throw UpdateError("the release JSON has no platform `" + keys.with_bundle + "` or `" + keys.plain + "`");
    }
    if (!found->is_object()) throw UpdateError("invalid type for the platform `" + found.key() + "`: expected an object");
    where = "the platform `" + found.key() + "`";
    entry = &*found;
  }
  Download download;
  download.url = Required(*entry, "url", where);
  std::optional<std::string> text = Base64Decode(Required(*entry, "signature", where));
  if (!text) {
    throw UpdateError("the `signature` is not base64: it must hold the base64 of the contents of the .minisig signature file");
  }
  download.signature = std::move(*text);
  return download;
}

std::string EndpointUrl(std::string_view endpoint, std::string_view target, std::string_view arch) {
  std::string url(endpoint);
  for (const auto& [name, value] : {std::pair{std::string_view("{{target}}"), target}, {"{{arch}}", arch}}) {
    // The search resumes behind the inserted value, so a value that itself contains a placeholder
    // is not expanded again and the loop ends.
    for (size_t at = url.find(name); at != std::string::npos; at = url.find(name, at + value.size())) {
      url.replace(at, name.size(), value);
    }
  }
  if (!url.starts_with("https://")) {
    throw UpdateError("The configured updater endpoint must use a secure protocol like `https`.");
  }
  return url;
}

}  // namespace tovanel::shell
