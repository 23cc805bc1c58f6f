#ifndef TOVANEL_STATE_FOLDED_OBJECT_H_
#define TOVANEL_STATE_FOLDED_OBJECT_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "state/json.h"

namespace tovanel {

// One JSON value held as the compact text Dump writes for it; the empty
// text stands for no value at all. Reading it answers as the value would.
class CompactValue {
 public:
  CompactValue() = default;
  explicit CompactValue(std::string_view written) : written_(written) {}

  // The value as written: its compact text, empty when there is none.
  std::string_view written() const { return written_; }
  bool absent() const { return written_.empty(); }
  bool is_text() const { return !written_.empty() && written_.front() == '"'; }
  bool is_number() const;

  // The text the value holds, unescaped; empty when it is not a text.
  std::string Text() const;
  // The text the value holds when it was written with no escapes, as ids
  // and verse references always are; nothing for any other value.
  std::optional<std::string_view> PlainText() const;
  // The number the value holds, 0 when it is not a number.
  double Number() const;
  // What a script's `if` would make of it: false for no value, null,
  // false, 0 and the empty text.
  bool Truthy() const;
  // The value itself; null when there is none.
  Json ToJson() const;

 private:
  std::string_view written_;
};

// An object as folding its events left it: its fields in the order each
// was first set, every value held as its compact text, so the object is
// written out by joining its fields and never read as a whole.
//
// Invariants: no two fields share a name; names are as Dump writes them
// between quotes and values as Dump writes them; both view texts that
// outlive the object (the folding store's arenas or collections, or
// literals).
class FoldedObject {
 public:
  // The field's value; absent when the object has no such field.
  CompactValue Get(std::string_view name) const;
  bool Has(std::string_view name) const { return !Get(name).absent(); }
  // Sets the field in its place, or after the others when it is new.
  void Set(std::string_view name, std::string_view value);
  // Sets each of `fields` in turn; their names must differ, as those of a
  // record's fields do.
  void SetAll(std::span<const CompactField> fields);
  void Erase(std::string_view name);

  std::span<const CompactField> fields() const { return fields_; }

 private:
  CompactFields fields_;
};

// Whether a folded object is marked deleted.
bool IsDeleted(const FoldedObject& object);

// A folded object's createdAt as a number, 0 when missing.
double CreatedAt(const FoldedObject& object);

// The field's value as text, empty when it is not a text: what TextField
// answers of a record.
std::string TextField(const FoldedObject& object, std::string_view name);

// The object's compact JSON text, as Dump writes the record it stands for.
void AppendJson(std::string& out, const FoldedObject& object);
std::string Dump(const FoldedObject& object);

// The record the object stands for.
Json ToJson(const FoldedObject& object);

}  // namespace tovanel

#endif  // TOVANEL_STATE_FOLDED_OBJECT_H_
