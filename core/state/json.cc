#include "state/json.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <utility>
#include <vector>

#include "search/unicode.h"
#include "text/byte_scan.h"

namespace tovanel {

namespace {

constexpr auto kReplace = nlohmann::detail::error_handler_t::replace;

// The bytes that stand for themselves inside a text: ASCII from the space
// up, but for the quote and the backslash.
struct PlainText {
  bool of[256] = {};
  constexpr PlainText() {
    for (int c = 0x20; c < 0x80; ++c) of[c] = c != '"' && c != '\\';
  }
};
constexpr PlainText kPlainText;

// Where the run of plain text bytes from `at` ends, read eight bytes at a
// time while the text lasts. Each test below marks the high bit of every
// byte it stops at, and possibly of later bytes, never of earlier ones, so
// the lowest mark is the end of the run.
inline std::size_t SkipPlain(std::string_view text, std::size_t at) {
  if constexpr (kWordScan) {
    for (; at + 8 <= text.size(); at += 8) {
      std::uint64_t w = WordAt(text.data() + at);
      // A byte from 0x80, below 0x20, a quote or a backslash ends the run.
      std::uint64_t stop = ((w | ((w - kEachByte * 0x20) & ~w)) & (kEachByte * 0x80)) |
                           ZeroBytes(w ^ (kEachByte * '"')) | ZeroBytes(w ^ (kEachByte * '\\'));
      if (stop) return at + static_cast<std::size_t>(std::countr_zero(stop)) / 8;
    }
  }
  while (at < text.size() && kPlainText.of[static_cast<unsigned char>(text[at])]) ++at;
  return at;
}

// The length of the well-formed UTF-8 sequence that starts at `at` (whose
// byte is 0x80 or above), or 0 when it is not one: a malformed byte
// decodes alone.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
  std::size_t bytes = search::DecodeAt(text, at).bytes;
  return bytes > 1 ? bytes : 0;
}

// Writes what nlohmann's compact dump writes, byte for byte, straight into
// one text: plain runs of a text are copied whole rather than a byte at a
// time through the library's output adapter, which made every answer to
// the page slow in WebAssembly. What it has no fast path for (fractions,
// ill-formed UTF-8) the library writes.
class CompactWriter {
 public:
  explicit CompactWriter(std::string& out) : out_(out) {}

  void Value(const Json& value) {
    switch (value.type()) {
      case Json::value_t::object: {
        out_ += '{';
        bool first = true;
        for (const auto& [name, field] : value.get_ref<const Json::object_t&>()) {
          if (!first) out_ += ',';
          first = false;
          Text(name);
          out_ += ':';
          Value(field);
        }
        out_ += '}';
        return;
      }
      case Json::value_t::array: {
        out_ += '[';
        bool first = true;
        for (const Json& item : value.get_ref<const Json::array_t&>()) {
          if (!first) out_ += ',';
          first = false;
          Value(item);
        }
        out_ += ']';
        return;
      }
      case Json::value_t::string:
        Text(value.get_ref<const std::string&>());
        return;
      case Json::value_t::null:
        out_ += "null";
        return;
      case Json::value_t::boolean:
        out_ += value.get<bool>() ? "true" : "false";
        return;
      case Json::value_t::number_integer:
        Number(value.get<std::int64_t>());
        return;
      case Json::value_t::number_unsigned:
        Number(value.get<std::uint64_t>());
        return;
      default:
        out_ += value.dump(-1, ' ', false, kReplace);
        return;
    }
  }

 private:
  template <typename Integer>
  void Number(Integer n) {
    char digits[24];
    out_.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
  }

  void Text(std::string_view text) {
    const std::size_t start = out_.size();
    out_ += '"';
    std::size_t run = 0;
    for (std::size_t at = SkipPlain(text, 0); at < text.size(); at = SkipPlain(text, at)) {
      unsigned char c = static_cast<unsigned char>(text[at]);
      if (c >= 0x80) {
        std::size_t length = Utf8Length(text, at);
        if (length == 0) {
          // Each ill-formed sequence becomes U+FFFD as the library decides.
          out_.resize(start);
          out_ += Json(std::string(text)).dump(-1, ' ', false, kReplace);
          return;
        }
        at += length;
        continue;
      }
      out_.append(text.substr(run, at - run));
      Escape(c);
      run = ++at;
    }
    out_.append(text.substr(run));
    out_ += '"';
  }

  // The short escapes, and \u00XX in lower case for the other control
  // characters.
  void Escape(unsigned char c) {
    switch (c) {
      case '"': out_ += "\\\""; return;
      case '\\': out_ += "\\\\"; return;
      case '\b': out_ += "\\b"; return;
      case '\f': out_ += "\\f"; return;
      case '\n': out_ += "\\n"; return;
      case '\r': out_ += "\\r"; return;
      case '\t': out_ += "\\t"; return;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        out_.append(escape, sizeof escape);
      }
    }
  }

  std::string& out_;
};

}  // namespace

std::string Dump(const Json& value) {
  std::string out;
  AppendJson(out, value);
  return out;
}

void AppendJson(std::string& out, const Json& value) { CompactWriter(out).Value(value); }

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

const Json& Field(const Json& value, std::string_view name) {
  static const Json kNull;
  if (!value.is_object()) return kNull;
  for (const auto& [key, field] : value.get_ref<const Json::object_t&>()) {
    if (key == name) return field;
  }
  return kNull;
}

std::string TextField(const Json& value, std::string_view name) {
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

namespace {

// Fields a record is expected to have before it grows.
constexpr std::size_t kUsualFields = 4;

// Depth beyond which nested data is not read here; the caller's own
// reader decides what such text becomes.
constexpr int kMaxCompactDepth = 200;

// A reader for the one spelling that Dump writes: no white space, texts
// escaped exactly as Dump escapes them, integers with no sign on zero, no
// fraction and no exponent, no key twice in one record. Anything else is
// refused, so what it reads is exactly what writing the value back gives.
class CompactReader {
 public:
  explicit CompactReader(std::string_view text) : text_(text) {}

  bool ReadWhole(Json& out) { return Value(out, 0) && pos_ == text_.size(); }

  // The fields of a whole record, each value read only as far as telling
  // where it ends and that it is well written.
  bool SplitWhole(CompactFields& fields) {
    if (!Peek('{')) return false;
    ++pos_;
    if (Peek('}')) return ++pos_ == text_.size();
    Json nested;  // where a number, word or nested value is read to check it
    while (true) {
      std::string_view name;
      std::string decoded;
      std::size_t name_at = pos_ + 1;
      if (!Peek('"') || !Text(name, decoded) || !Peek(':')) return false;
      std::string_view written = text_.substr(name_at, pos_ - 1 - name_at);
      ++pos_;
      for (const CompactField& field : fields) {
        if (SameText()(field.name, written)) return false;
      }
      std::size_t value_at = pos_;
      if (Peek('"')) {
        std::string_view text;
        if (!Text(text, decoded)) return false;
      } else if (!Value(nested, 1)) {
        return false;
      }
      fields.push_back(CompactField{written, text_.substr(value_at, pos_ - value_at)});
      if (Peek('}')) return ++pos_ == text_.size();
      if (!Peek(',')) return false;
      ++pos_;
    }
  }

 private:
  bool Value(Json& out, int depth) {
    if (pos_ >= text_.size()) return false;
    switch (text_[pos_]) {
      case '{': return Record(out, depth + 1);
      case '[': return List(out, depth + 1);
      case '"': {
        std::string_view text;
        std::string decoded;
        if (!Text(text, decoded)) return false;
        Put(out, text);
        return true;
      }
      case 't': return Word("true", out, true);
      case 'f': return Word("false", out, false);
      case 'n': return Word("null", out, nullptr);
      default: return Number(out);
    }
  }

  bool Word(std::string_view word, Json& out, Json value) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    out = std::move(value);
    return true;
  }

  bool Record(Json& out, int depth) {
    if (depth > kMaxCompactDepth) return false;
    ++pos_;
    out = Json(Json::value_t::object);
    if (Peek('}')) return ++pos_, true;
    auto& object = out.get_ref<Json::object_t&>();
    // Room for the few fields a record of the log has, so that it is
    // allocated once.
    object.reserve(kUsualFields);
    while (true) {
      std::string_view name;
      std::string decoded;
      if (!Peek('"') || !Text(name, decoded) || !Peek(':')) return false;
      ++pos_;
      for (const auto& field : object) {
        if (field.first == name) return false;
      }
      object.emplace_back(std::string(name), nullptr);
      if (!Value(object.back().second, depth)) return false;
      if (Peek('}')) return ++pos_, true;
      if (!Peek(',')) return false;
      ++pos_;
    }
  }

  bool List(Json& out, int depth) {
    if (depth > kMaxCompactDepth) return false;
    ++pos_;
    out = Json::array();
    auto& items = out.get_ref<Json::array_t&>();
    if (Peek(']')) return ++pos_, true;
    while (true) {
      items.emplace_back();
      if (!Value(items.back(), depth)) return false;
      if (Peek(']')) return ++pos_, true;
      if (!Peek(',')) return false;
      ++pos_;
    }
  }

  // Integers only, and only those that surely fit: a non-negative one
  // reads as unsigned and a negative one as signed, as the general reader
  // does.
  bool Number(Json& out) {
    std::size_t start = pos_;
    bool negative = Peek('-');
    if (negative) ++pos_;
    std::size_t digits = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    std::size_t count = pos_ - digits;
    if (count == 0 || count > 18 || (text_[digits] == '0' && (count > 1 || negative))) return false;
    if (pos_ < text_.size() && (text_[pos_] == '.' || text_[pos_] == 'e' || text_[pos_] == 'E')) return false;
    std::uint64_t n = 0;
    for (std::size_t i = digits; i < pos_; ++i) n = n * 10 + static_cast<unsigned>(text_[i] - '0');
    if (negative) {
      out = -static_cast<std::int64_t>(n);
    } else {
      out = n;
    }
    return pos_ > start;
  }

  static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;  // Dump writes lower case only
  }

  // A text with its quotes, as `text`. Bytes from 0x80 must form
  // well-made UTF-8. A text without escapes is a view of the input; one
  // with escapes is decoded into `decoded`, which `text` then views.
  bool Text(std::string_view& text, std::string& decoded) {
    ++pos_;
    std::size_t run = pos_;
    bool escaped = false;
    while (pos_ < text_.size()) {
      pos_ = SkipPlain(text_, pos_);
      if (pos_ >= text_.size()) break;
      unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        text = text_.substr(run, pos_ - run);
        if (escaped) text = decoded.append(text);
        ++pos_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        decoded.append(text_.substr(run, pos_ - run));
        escaped = true;
        if (!Escape(decoded)) return false;
        run = pos_;
      } else if (std::size_t length = Utf8Length(text_, pos_)) {
        pos_ += length;
      } else {
        return false;
      }
    }
    return false;
  }

  // One escape as Dump writes it: the short forms, and \u00XX only for
  // the control characters that have none.
  bool Escape(std::string& out) {
    if (pos_ + 1 >= text_.size()) return false;
    char e = text_[pos_ + 1];
    pos_ += 2;
    switch (e) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return false;
    }
    if (pos_ + 4 > text_.size() || text_.substr(pos_, 2) != "00") return false;
    int high = Hex(text_[pos_ + 2]), low = Hex(text_[pos_ + 3]);
    if (high < 0 || high > 1 || low < 0) return false;
    char c = static_cast<char>(high * 16 + low);
    if (c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t') return false;
    pos_ += 4;
    out += c;
    return true;
  }

  bool Peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

bool ReadCompact(std::string_view text, Json& out) { return CompactReader(text).ReadWhole(out); }

bool SplitCompactRecord(std::string_view text, CompactFields& fields) {
  return CompactReader(text).SplitWhole(fields);
}

}  // namespace tovanel
