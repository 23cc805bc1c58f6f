/*
 * Turns a study record into a compact text payload and back. Encoding copies the fields into a
 * short wire record, dumps it as JSON, deflates that and writes it as base64url behind the tag,
 * without checking any limit. Decoding undoes these steps in reverse and checks at each one, so
 * that cheap tests on the text come before inflating, and inflating before any look at the notes.
 * A single bad note refuses the whole study, so the caller gets all of it or nothing.
 */
#include "share/share_link.h"

#include <stdexcept>

#include "queries/anchor.h"
#include "share/base64url.h"
#include "share/deflate.h"
#include "text/utf16.h"

namespace tovanel {
namespace {

bool IsId(const Json& id) {
  if (!id.is_string()) return false;
  const std::string& s = id.get_ref<const std::string&>();
  if (s.empty() || s.size() > kMaxId) return false;
  for (char c : s) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) {
      return false;
    }
  }
  return true;
}

bool IsOrder(const Json& order) {
  if (!order.is_string()) return false;
  const std::string& s = order.get_ref<const std::string&>();
  if (s.empty() || s.size() > kMaxOrder) return false;
  for (char c : s) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// The type test must come first, because get_ref throws on a value that is not a string.
bool IsTextWithin(const Json& value, std::size_t max) {
  return value.is_string() && Utf16Length(value.get_ref<const std::string&>()) <= max;
}

bool IsBlank(std::string_view s) {
  for (char c : s) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return false;
  }
  return true;
}

Json Point(const Json& ref, const Json& offset) {
  Json point = Json::object();
  point["ref"] = ref;
  point["offset"] = offset;
  return point;
}

// The anchor a packed fifth element stands for, exactly as the normaliser
// would keep it, or nothing.
std::optional<Json> UnpackAnchor(const Json& packed) {
  // Exactly six elements, so the fixed indexes below stay in range.
  if (!packed.is_array() || packed.size() != 6) return std::nullopt;
  Json anchor = Json::object();
  anchor["translation"] = packed[0];
  anchor["start"] = Point(packed[1], packed[2]);
  anchor["end"] = Point(packed[3], packed[4]);
  anchor["quote"] = packed[5];
  try {
    const std::optional<Json> kept = NormaliseAnchor(anchor);
    // An anchor the normaliser would alter is refused, not repaired: a quote it cuts short no
    // longer equals the one sent. JSON equality takes 5 and 5.0 as the same number, which is why
    // the kept form is returned and not the one built here.
    if (!kept || *kept != anchor) return std::nullopt;
    return kept;  // offsets as the normaliser writes them
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

// One wire note as a shared note, or nothing when it breaks a limit or
// stands in no valid place.
std::optional<Json> UnpackNote(const Json& packed) {
  if (!packed.is_array() || packed.size() < 4 || packed.size() > 5) return std::nullopt;
  const Json& id = packed[0];
  const Json& ref = packed[1];
  const Json& body = packed[2];
  const Json& order = packed[3];
  if (!IsId(id) || !ref.is_string() || !IsTextWithin(body, kMaxBody) || !IsOrder(order)) return std::nullopt;
  const std::string& r = ref.get_ref<const std::string&>();
  Json note = Json::object();
  note["id"] = id;
  note["ref"] = ref;
  note["body"] = body;
  note["order"] = order;
  // A fifth element of null or [] counts as no anchor, so such a note has to pass the plain rules
  // below.
  const bool anchored = packed.size() == 5 && !packed[4].is_null() && !(packed[4].is_array() && packed[4].empty());
  if (anchored) {
    std::optional<Json> anchor = UnpackAnchor(packed[4]);
    // An anchor has to start on the note's own verse: a note on john.3.17 with an anchor from
    // john.3.16 is refused.
    if (!anchor || (*anchor)["start"]["ref"] != ref) return std::nullopt;
    note["anchor"] = std::move(*anchor);
  } else if (r.empty() ? IsBlank(body.get_ref<const std::string&>()) : !IsVerseRef(r)) {
    // Without an anchor, an empty ref needs a body with something in it, while a verse ref may go
    // with an empty body.
    return std::nullopt;
  }
  return note;
}

}  // namespace

std::string EncodeStory(const Json& shared) {
  const Json& notes = Field(shared, "notes");
  if (!shared.is_object() || !(notes.is_array() || notes.is_null())) {
    throw std::invalid_argument("Only a study can be shared.");
  }
  Json wire = Json::object();
  wire["i"] = Field(shared, "id");
  wire["n"] = Field(shared, "name");
  // No key is added to wire after this, so the reference stays good while rows are appended.
  Json& packed = wire["s"] = Json::array();
  if (notes.is_array()) {
    for (const Json& note : notes) {
      // The order of these four must match the indexes UnpackNote reads.
      Json row = {Field(note, "id"), Field(note, "ref"), Field(note, "body"), Field(note, "order")};
      if (const Json& a = Field(note, "anchor"); a.is_object()) {
        // The six values go in as one nested array, which becomes the row's fifth element, in the
        // order UnpackAnchor reads them.
        row.push_back({Field(a, "translation"), Field(Field(a, "start"), "ref"), Field(Field(a, "start"), "offset"),
                       Field(Field(a, "end"), "ref"), Field(Field(a, "end"), "offset"), Field(a, "quote")});
      }
      packed.push_back(std::move(row));
    }
  }
  return std::string(kShareTag) + Base64UrlEncode(DeflateRaw(Dump(wire)));
}

std::optional<Json> DecodeStory(std::string_view encoded) {
  if (!encoded.starts_with(kShareTag)) return std::nullopt;
  encoded.remove_prefix(kShareTag.size());
  // The length is measured without the tag, and before decoding, so an overlong text costs no
  // decoding work.
  if (encoded.empty() || encoded.size() > kMaxEncoded || !IsBase64Url(encoded)) return std::nullopt;
  const std::optional<std::string> compressed = Base64UrlDecode(encoded);
  if (!compressed) return std::nullopt;
  const std::optional<std::string> text = InflateRaw(*compressed, kMaxInflated);
  if (!text) return std::nullopt;
  // The parser refuses invalid UTF-8 inside texts as it refuses bad JSON.
  const Json wire = Json::parse(*text, nullptr, false);
  // With exceptions turned off, text that does not parse gives a discarded value, which is no
  // object and so ends here too.
  if (!wire.is_object()) return std::nullopt;
  const Json& id = Field(wire, "i");
  const Json& name = Field(wire, "n");
  const Json& packed = Field(wire, "s");
  if (!IsId(id) || !IsTextWithin(name, kMaxName) || !packed.is_array() || packed.size() > kMaxNotes) {
    return std::nullopt;
  }
  Json shared = Json::object();
  shared["id"] = id;
  shared["name"] = name;
  Json& notes = shared["notes"] = Json::array();
  for (const Json& row : packed) {
    std::optional<Json> note = UnpackNote(row);
    if (!note) return std::nullopt;
    notes.push_back(std::move(*note));
  }
  return shared;
}

}  // namespace tovanel
