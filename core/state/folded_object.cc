/*
 * Answers questions about JSON values straight from their compact text, and keeps an object as a
 * list of named views of such text. Get wraps a field's text in a CompactValue, whose methods look
 * at its first byte or its spelling and parse only when they must. Setting a field copies neither
 * its name nor its value, so the texts behind the views have to outlive the object.
 */
#include "state/folded_object.h"

#include <algorithm>

#include "text/byte_scan.h"

namespace tovanel {

bool CompactValue::is_number() const {
  return !written_.empty() && (written_.front() == '-' || (written_.front() >= '0' && written_.front() <= '9'));
}

std::string CompactValue::Text() const {
  if (!is_text()) return std::string();
  if (std::optional<std::string_view> plain = PlainText()) return std::string(*plain);
  return ToJson().get<std::string>();
}

std::optional<std::string_view> CompactValue::PlainText() const {
  if (!is_text() || written_.find('\\') != std::string_view::npos) return std::nullopt;
  return written_.substr(1, written_.size() - 2);
}

double CompactValue::Number() const {
  if (!is_number()) return 0;
  Json n = ToJson();
  return n.is_number() ? n.get<double>() : 0;
}

bool CompactValue::Truthy() const {
  if (written_.empty() || written_ == "null" || written_ == "false" || written_ == "\"\"") return false;
  if (is_number()) {
    double n = Number();
    // NaN differs from itself and counts as false; -0.0 equals 0 and does too.
    return n == n && n != 0;
  }
  return true;
}

Json CompactValue::ToJson() const {
  Json out;
  // ReadCompact refuses fractions such as 1.5, exponents and deep nesting, so the general parser
  // takes over; with exceptions off, bad text gives a discarded value.
  if (!written_.empty() && !ReadCompact(written_, out)) out = Json::parse(written_, nullptr, false);
  return out;
}

CompactValue FoldedObject::Get(std::string_view name) const {
  for (const CompactField& field : fields_) {
    if (SameText()(field.name, name)) return CompactValue(field.value);
  }
  return CompactValue();
}

void FoldedObject::Set(std::string_view name, std::string_view value) {
  for (CompactField& field : fields_) {
    if (SameText()(field.name, name)) {
      field.value = value;
      return;
    }
  }
  fields_.push_back(CompactField{name, value});
}

void FoldedObject::SetAll(std::span<const CompactField> fields) {
  if (fields_.empty()) {
    // Nothing to find: each is new.
    fields_.assign(fields.begin(), fields.end());
    return;
  }
  for (const CompactField& field : fields) Set(field.name, field.value);
}

void FoldedObject::Erase(std::string_view name) {
  auto it = std::find_if(fields_.begin(), fields_.end(), [&](const CompactField& f) { return SameText()(f.name, name); });
  // Later fields close up in order; setting the name again puts it last.
  if (it != fields_.end()) fields_.erase(it);
}

bool IsDeleted(const FoldedObject& object) { return object.Get("_deleted").Truthy(); }

double CreatedAt(const FoldedObject& object) { return object.Get("createdAt").Number(); }

std::string TextField(const FoldedObject& object, std::string_view name) { return object.Get(name).Text(); }

void AppendJson(std::string& out, const FoldedObject& object) {
  out += '{';
  bool first = true;
  for (const CompactField& field : object.fields()) {
    if (!first) out += ',';
    first = false;
    out += '"';
    out += field.name;
    out += "\":";
    out += field.value;
  }
  out += '}';
}

std::string Dump(const FoldedObject& object) {
  std::string out;
  AppendJson(out, object);
  return out;
}

// The temporary text lives until the end of this expression, long enough for the CompactValue that
// views it.
Json ToJson(const FoldedObject& object) { return CompactValue(Dump(object)).ToJson(); }

}  // namespace tovanel
