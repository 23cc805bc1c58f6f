#include "state/event.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace tovanel {
namespace {

// Times beyond 2^53 would not survive a trip through a script number, so
// their keys could not be written back the same.
constexpr std::int64_t kMaxTime = (std::int64_t{1} << 53) - 1;

// Deeper nesting than this is kept as text: the page's JSON reader copes,
// but writing such data back out would recurse that deep.
constexpr int kMaxDepth = 200;

constexpr std::string_view kSpace = " \t\n\r\f\v";

// One of kSpace: the space, or a control from tab to carriage return.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Which key fields each character may appear in, one bit per field, so a
// key is read with one table look-up per character.
enum : unsigned char { kDigit = 1, kCollection = 2, kObjectId = 4, kAction = 8, kVersion = 16 };

struct CharClasses {
  unsigned char of[256] = {};
  constexpr CharClasses() {
    for (int c = 0; c < 256; ++c) {
      bool digit = c >= '0' && c <= '9';
      bool word = digit || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
      of[c] = static_cast<unsigned char>((digit ? kDigit : 0) | (word ? kCollection : 0) |
                                         (word || c == '-' || c == ':' ? kObjectId : 0) |
                                         (word || c == '-' ? kAction : 0) |
                                         (word || c == '-' || c == '.' ? kVersion : 0));
    }
  }
};
constexpr CharClasses kClasses;

template <unsigned char kClass>
bool In(char c) {
  return kClasses.of[static_cast<unsigned char>(c)] & kClass;
}
constexpr auto IsDigit = In<kDigit>;
constexpr auto InCollection = In<kCollection>;
constexpr auto InObjectId = In<kObjectId>;
constexpr auto InAction = In<kAction>;
constexpr auto InVersion = In<kVersion>;

template <typename Pred>
bool AllOf(std::string_view s, Pred pred) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!pred(c)) return false;
  }
  return true;
}

// Reads one run of `pred` characters starting at `pos`; answers its end.
template <typename Pred>
std::size_t Run(std::string_view s, std::size_t pos, Pred pred) {
  while (pos < s.size() && pred(s[pos])) ++pos;
  return pos;
}

// The end of the run of `field` characters from `from` on. Fields are
// long (an id is 36 characters), so four are looked up for each test.
std::size_t FieldEnd(std::string_view s, std::size_t from, unsigned char field) {
  auto in = [&](std::size_t i) { return kClasses.of[static_cast<unsigned char>(s[i])]; };
  std::size_t end = from;
  while (end + 4 <= s.size() && (in(end) & in(end + 1) & in(end + 2) & in(end + 3) & field)) end += 4;
  while (end < s.size() && (in(end) & field)) ++end;
  return end;
}

// Matches the key grammar at `start`, which begins a run of digits.
std::optional<EventKeyParts> MatchAt(std::string_view s, std::size_t start) {
  // The time is read as its digits go by; leading zeros go, but for the
  // last digit of a time of 0.
  std::size_t p = start;
  while (p < s.size() && s[p] == '0') ++p;
  const std::size_t significant = p;
  std::uint64_t time = 0;  // wraps harmlessly past 19 digits, which are refused below
  for (; p < s.size() && IsDigit(s[p]); ++p) time = time * 10 + static_cast<unsigned>(s[p] - '0');
  if (p == start || p >= s.size() || s[p] != '/') return std::nullopt;
  if (p - significant > 16 || time > kMaxTime) return std::nullopt;
  std::string_view digits = significant == p ? s.substr(p - 1, 1) : s.substr(significant, p - significant);
  std::string_view parts[4];
  constexpr unsigned char kFields[4] = {kCollection, kObjectId, kAction, kVersion};
  for (int i = 0; i < 4; ++i) {
    std::size_t from = p + 1;
    std::size_t end = FieldEnd(s, from, kFields[i]);
    if (end == from) return std::nullopt;
    parts[i] = s.substr(from, end - from);
    if (i < 3 && (end >= s.size() || s[end] != '/')) return std::nullopt;
    p = end;
  }
  return EventKeyParts{static_cast<std::int64_t>(time), digits, parts[0], parts[1], parts[2], parts[3]};
}

// Whether brackets nest deeper than kMaxDepth outside strings.
bool TooDeep(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

// Trims the end of a text that starts with a key, which holds no white
// space; an empty local form leaves the key alone.
std::string_view TrimEnd(std::string_view text) {
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Reads a payload into `out` (see ReadCompact). `same` tells whether the
// local form of the data is the payload itself, as it is whenever the
// payload is in the form that writing the data gives.
void ReadPayload(const std::optional<std::string_view>& payload, Json& out, bool& same) {
  same = true;
  if (!payload) {
    out = nullptr;
    return;
  }
  std::string_view text = *payload;
  if (ReadCompact(text, out)) {
    // A text datum is stored bare, so a quoted one is not its own form;
    // null is stored as no payload at all, so "null" is not its form either.
    same = !out.is_string() && !out.is_null();
    return;
  }
  if (!TooDeep(text)) {
    Json parsed = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_discarded()) {
      same = false;
      out = std::move(parsed);
      return;
    }
  }
  Put(out, text);
}

}  // namespace

Event::Event(const EventKeyParts& key, const std::optional<std::string_view>& local) : time_(key.time) {
  std::string_view parts[] = {key.digits, key.collection, key.object_id, key.action, key.version};
  std::uint32_t* starts[] = {&collection_start_, &id_start_, &action_start_, &version_start_};
  std::size_t size = 4 + (local ? 1 + local->size() : 0);
  bool joined = true;  // the parts already stand in one text, joined by '/'
  for (int i = 0; i < 5; ++i) {
    size += parts[i].size();
    if (i > 0) {
      *starts[i - 1] = static_cast<std::uint32_t>(parts[i].data() - parts[0].data());
      joined = joined && parts[i].data() == parts[i - 1].data() + parts[i - 1].size() + 1;
    }
  }
  text_.reserve(size);
  if (joined) {
    text_.append(parts[0].data(), static_cast<std::size_t>(parts[4].data() + parts[4].size() - parts[0].data()));
  } else {
    for (int i = 0; i < 5; ++i) {
      if (i > 0) {
        text_ += '/';
        *starts[i - 1] = static_cast<std::uint32_t>(text_.size());
      }
      text_.append(parts[i]);
    }
  }
  version_end_ = static_cast<std::uint32_t>(text_.size());
  if (local) {
    text_ += ' ';
    text_.append(*local);
  }
}

std::optional<std::string_view> Event::local() const {
  if (text_.size() == version_end_) return std::nullopt;
  return std::string_view(text_).substr(version_end_ + 1);
}

std::string_view Event::line() const { return TrimEnd(text_); }

Json Event::data() const { return ParsePayload(local()); }

Event MakeEvent(std::string collection, std::string object_id, std::string action, const Json& data,
                std::int64_t time, std::string version) {
  if (!AllOf(collection, InCollection) || !AllOf(object_id, InObjectId) ||
      !AllOf(action, InAction) || !AllOf(version, InVersion) || time < 0 || time > kMaxTime) {
    throw std::invalid_argument("Not an event: " + collection + "/" + object_id + "/" + action);
  }
  std::string written;
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, time).ptr;
  return Event(EventKeyParts{time, std::string_view(digits, end - digits), collection, object_id, action, version},
               LocalForm(data, written));
}

std::optional<std::string_view> LocalForm(const Json& data, std::string& written) {
  if (data.is_null()) return std::nullopt;
  if (data.is_string()) return data.get_ref<const std::string&>();
  return written = Dump(data);
}

std::optional<EventKeyParts> ParseEventKey(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (!IsDigit(text[i])) {
      ++i;
      continue;
    }
    // A match can only start at the first digit of a run: starting later
    // in the run meets the same '/' after it.
    if (auto parts = MatchAt(text, i)) return parts;
    i = Run(text, i, IsDigit);
  }
  return std::nullopt;
}

Json ParsePayload(const std::optional<std::string_view>& payload) {
  Json data;
  bool same;
  ReadPayload(payload, data, same);
  return data;
}

std::optional<Event> ParseEvent(std::string_view key, const std::optional<std::string_view>& payload,
                                DataFields* fields) {
  auto parts = ParseEventKey(key);
  if (!parts) return std::nullopt;
  DataFields own;
  DataFields& out = fields ? *fields : own;
  out.fields.clear();
  // A record written as Dump writes it is its own local form: splitting it
  // checks that, and no value need be built.
  out.split = payload && !payload->empty() && payload->front() == '{' && SplitCompactRecord(*payload, out.fields);
  if (out.split) {
    out.text = *payload;
    return Event(*parts, payload);
  }
  out.fields.clear();
  out.text = {};
  Json read;
  bool same;
  ReadPayload(payload, read, same);
  std::string written;
  return Event(*parts, same ? payload : LocalForm(read, written));
}

Json ToJson(const Event& event) {
  Json out = Json::object();
  out["collection"] = std::string(event.collection());
  out["objectId"] = std::string(event.object_id());
  out["action"] = std::string(event.action());
  out["data"] = event.data();
  out["time"] = event.time();
  out["version"] = std::string(event.version());
  out["key"] = std::string(event.key());
  return out;
}

std::string_view Trim(std::string_view text) {
  std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

std::string RawLine(std::string_view key, const std::optional<std::string_view>& local) {
  std::string line;
  line.reserve(key.size() + 1 + (local ? local->size() : 0));
  line.append(key);
  if (local && !local->empty()) line.append(" ").append(*local);
  return std::string(Trim(line));
}

std::int64_t TimeOf(std::string_view key) {
  std::int64_t time = 0;
  for (char c : key) {
    if (!IsDigit(c)) break;
    if (time > kMaxTime) break;
    time = time * 10 + (c - '0');
  }
  return time;
}

bool FoldsBefore(const Event& a, const Event& b) {
  if (a.time() != b.time()) return a.time() < b.time();
  return a.key() < b.key();
}

}  // namespace tovanel
