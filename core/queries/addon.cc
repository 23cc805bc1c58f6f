/*
 * Checks an addon's manifest and address and builds the record that the log keeps. Installable
 * runs the small predicates above it in a fixed order and throws at the first failure, so that
 * order decides which message the reader sees. The record is put together only after all checks
 * have passed. Names, versions and addresses are measured in UTF-16 units, while ids are plain
 * ASCII and are measured in bytes.
 */
#include "queries/addon.h"

#include <cctype>
#include <stdexcept>

#include "text/utf16.h"

namespace tovanel {
namespace {

constexpr std::string_view kTypes[] = {"translation", "lexicon", "strongs"};

bool IsAddonId(const Json& id) {
  if (!id.is_string()) return false;
  const std::string& s = id.get_ref<const std::string&>();
  if (s.empty() || s.size() > 32) return false;
  for (char c : s) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

// The length is taken only of a string, so null, a number or a missing field fails here, as does
// empty text.
bool TextOfLength(const Json& value, std::size_t max) {
  if (!value.is_string()) return false;
  std::size_t n = Utf16Length(value.get_ref<const std::string&>());
  return n >= 1 && n <= max;
}

// White space as a script's \s knows it, in UTF-8.
bool HasWhiteSpace(std::string_view s) {
  static constexpr std::string_view kWide[] = {
      "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
      "\xE2\x81\x9F", "\xE3\x80\x80", "\xEF\xBB\xBF"};
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == ' ' || (c >= '\t' && c <= '\r')) return true;
    // U+2000 to U+200A
    if (c == '\xE2' && i + 2 < s.size() && s[i + 1] == '\x80' &&
        static_cast<unsigned char>(s[i + 2]) >= 0x80 && static_cast<unsigned char>(s[i + 2]) <= 0x8A) {
      return true;
    }
    // Near the end of the text substr gives a shorter piece, which cannot equal the whole
    // sequence, so nothing is read past the end.
    for (std::string_view w : kWide) {
      if (s.substr(i, w.size()) == w) return true;
    }
  }
  return false;
}

// The scan stops at the first character that a scheme cannot hold. In bible/x:y the slash comes
// before the colon, so the address counts as relative.
bool HasScheme(std::string_view url) {
  if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return false;
  for (std::size_t i = 1; i < url.size(); ++i) {
    char c = url[i];
    if (c == ':') return true;
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '.' || c == '-')) return false;
  }
  return false;
}

bool IsAllowedAddress(std::string_view url) {
  std::size_t length = Utf16Length(url);
  if (length < 1 || length > 2000 || HasWhiteSpace(url) || url.find('\\') != std::string_view::npos) return false;
  if (HasScheme(url)) {
    constexpr std::string_view kHttps = "https://";
    if (url.size() <= kHttps.size() || url[kHttps.size()] == '/') return false;
    for (std::size_t i = 0; i < kHttps.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(url[i])) != kHttps[i]) return false;
    }
    return true;
  }
  // Two dots are refused anywhere, even inside a file name. An address starting with two slashes
  // has no scheme but still names another host.
  return url.find("..") == std::string_view::npos && url.substr(0, 2) != "//";
}

}  // namespace

InstallRecord Installable(const Json& manifest, std::string_view url) {
  const Json& id = Field(manifest, "id");
  if (!IsAddonId(id)) throw std::invalid_argument("An addon needs an id of lower case letters, digits and dashes.");
  // The type is looked up by hand to tell a missing field from a null one: the message ends in
  // undefined for the first and null for the second.
  const Json* type = manifest.is_object() && manifest.contains("type") ? &manifest["type"] : nullptr;
  bool known = false;
  for (std::string_view t : kTypes) known = known || (type && type->is_string() && *type == t);
  if (!known) throw std::invalid_argument("Not a kind of addon: " + ScriptString(type));
  const Json& name = Field(manifest, "name");
  const Json& abbr = Field(manifest, "abbr");
  if (!TextOfLength(name, 100) || !TextOfLength(abbr, 16)) {
    throw std::invalid_argument("An addon needs a name and an abbreviation.");
  }
  const Json& version = Field(manifest, "version");
  std::string version_text;
  if (version.is_string()) {
    version_text = version.get<std::string>();
  } else if (version.is_number()) {
    // A number is stored as text, so version 2 becomes "2" and the length limit below applies to
    // both forms.
    version_text = ScriptString(&version);
  } else {
    throw std::invalid_argument("Not a version.");
  }
  if (Utf16Length(version_text) > 32) throw std::invalid_argument("Not a version.");
  if (!IsAllowedAddress(url)) throw std::invalid_argument("An addon comes from this site or over https.");
  // The fields are written out in the order they are set here. The id stays outside the data
  // because it names the object of the install event.
  Json data = Json::object();
  data["url"] = url;
  data["type"] = *type;
  data["name"] = name;
  data["abbr"] = abbr;
  data["version"] = version_text;
  return InstallRecord{id.get<std::string>(), std::move(data)};
}

}  // namespace tovanel
