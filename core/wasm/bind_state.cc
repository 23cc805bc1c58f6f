// The application core for the page: the state store, queries and
// commands over one set of logs, and the install check. Records cross as
// JSON text; a C++ failure reaches JS as an Error carrying its message.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <charconv>
#include <stdexcept>
#include <string>

#include "commands/commands.h"
#include "commands/seed.h"
#include "queries/addon.h"
#include "queries/anchor.h"
#include "queries/queries.h"
#include "state/order_key.h"
#include "state/runners.h"
#include "state/version.h"
#include "text/utf16.h"
#include "wasm/bytes.h"

namespace {

using emscripten::val;
using tovanel::Json;

// Being noreturn, it lets Guard's catch branch end without a value, whatever type the guarded call
// returns.
[[noreturn]] void ThrowJs(const std::string& message) {
  val::global("Error").new_(val(message)).throw_();
  __builtin_unreachable();
}

template <typename F>
auto Guard(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::exception& e) {
    ThrowJs(e.what());
  }
}

// Empty text counts as JSON null, so the page can send "" for an argument it does not have.
// Anything else must be valid JSON.
Json Parse(const std::string& text) {
  if (text.empty()) return nullptr;
  // Parses without exceptions so that the error below can quote the input instead of giving the
  // parser's message; the quote stops at 80 bytes to keep a large record out of the Error.
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) throw std::invalid_argument("Not JSON: " + text.substr(0, 80));
  return value;
}

// A null pointer, meaning nothing was found, becomes the JSON text "null", so the page can parse
// every answer the same way.
std::string Out(const tovanel::FoldedObject* object) { return object ? tovanel::Dump(*object) : "null"; }

std::string OutAll(const std::vector<const tovanel::FoldedObject*>& objects) {
  std::string out = "[";
  for (const tovanel::FoldedObject* o : objects) {
    // A length above 1 means an object already follows the "[", so the first gets no comma and an
    // empty list gives "[]". AppendJson writes straight into the buffer, with no temporary string
    // for each object.
    if (out.size() > 1) out += ',';
    tovanel::AppendJson(out, *o);
  }
  return out + "]";
}

// The page's side of the device: its clock, UUIDs, console and databases.
class JsDevice : public tovanel::Device {
 public:
  // The host is a JS object that must offer now, uuid, diagnose, changed, put, putRecord, remove,
  // clear and drop; each override below calls one of them by name, and nothing checks for them
  // before the first call.
  explicit JsDevice(val host) : host_(std::move(host)) {}
  // Taken as a double because that is what a JS number is; the cast then drops any fraction.
  std::int64_t Now() override { return static_cast<std::int64_t>(host_.call<double>("now")); }
  std::string NewId() override { return host_.call<std::string>("uuid"); }
  void Diagnose(std::string_view m) override { host_.call<void>("diagnose", std::string(m)); }
  void Changed() override { host_.call<void>("changed"); }
  // No value crosses as JS null, which stays distinct from an empty string. The views are copied
  // into std::string because that is the type embind turns into a JS string.
  void PutText(std::string_view db, std::string_view key, std::optional<std::string_view> value) override {
    host_.call<void>("put", std::string(db), std::string(key), value ? val(std::string(*value)) : val::null());
  }
  // Records reach the host as JSON text through their own method, so it can tell them from the
  // plain text that "put" carries.
  void PutRecord(std::string_view db, std::string_view key, const Json& value) override {
    host_.call<void>("putRecord", std::string(db), std::string(key), tovanel::Dump(value));
  }
  void Remove(std::string_view db, std::string_view key) override {
    host_.call<void>("remove", std::string(db), std::string(key));
  }
  void Clear(std::string_view db) override { host_.call<void>("clear", std::string(db)); }
  void Drop(std::string_view db) override { host_.call<void>("drop", std::string(db)); }

 private:
  val host_;
};

// Reads "<length>:<text>" items, lengths in UTF-16 code units as the page
// counts them; "-" is a null item.
class Frames {
 public:
  // Keeps only a view, so the text must outlive both this reader and the items Next answers.
  explicit Frames(std::string_view text) : text_(text) {}
  // Answers the item at pos_ and moves past it. From "3:abc-2:hi" three calls give "abc", null and
  // "hi", with pos_ going 0, 5, 6, 10. Items have no separator, so a wrong length would put every
  // later read out of step.
  std::optional<std::string_view> Next() {
    // A length starts with a digit, so a "-" at this position can only be a null item.
    if (pos_ < text_.size() && text_[pos_] == '-') {
      ++pos_;
      return std::nullopt;
    }
    std::size_t colon = text_.find(':', pos_);
    // Also reached when Next is called after the last item, since no colon is left to find.
    if (colon == std::string_view::npos) throw std::invalid_argument("Damaged restore frames.");
    std::size_t units = 0;
    auto [end, error] = std::from_chars(text_.data() + pos_, text_.data() + colon, units);
    // Both checks are needed: from_chars stops quietly at the first non-digit, so "3x:" shows only
    // in `end`, while an empty or overflowing length shows in `error`.
    if (error != std::errc() || end != text_.data() + colon) throw std::invalid_argument("Damaged restore frames.");
    std::string_view rest = text_.substr(colon + 1);
    // The length counts UTF-16 units but the text here is UTF-8, so it has to be converted. In
    // "1:é" one unit is two bytes and pos_ moves to 4; an emoji of two units would take four
    // bytes.
    std::size_t bytes = tovanel::Utf8OffsetOfUtf16(rest, units);
    pos_ = colon + 1 + bytes;
    return rest.substr(0, bytes);
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Joins as OutAll does, but each event goes through ToJson first.
std::string EventsOut(const std::vector<const tovanel::Event*>& events) {
  std::string out = "[";
  for (const tovanel::Event* e : events) {
    if (out.size() > 1) out += ',';
    out += tovanel::Dump(tovanel::ToJson(*e));
  }
  return out + "]";
}

// Ties one device, store, query set and command set together for the page. Store methods act
// directly on the logs; query and command pick their target by name. Both of those keep text in
// members between steps: answer_ backs the view handed to JS, and tracked_ gathers events while a
// command runs.
class StateCore {
 public:
  explicit StateCore(val host)
      : device_(std::move(host)),
        state_("tovanelbooks", std::string(tovanel::kEventVersion), tovanel::Runners(), device_),
        queries_(state_),
        commands_(state_, queries_) {
    // The hook captures `this`, so the object must stay at one address. It adds each event as
    // "[identity,event]" with commas between; the outer brackets are added in command.
    commands_.on_track = [this](const std::string& identity, const tovanel::Event& e) {
      if (!tracked_.empty()) tracked_ += ',';
      tracked_ += "[" + tovanel::Dump(Json(identity)) + "," + tovanel::Dump(tovanel::ToJson(e)) + "]";
    };
  }

  // State store.
  std::string createDB(std::string id, std::string config) {
    // Parse runs inside the guard, so a bad config reaches the page as an Error and CreateDB is
    // never called.
    return Guard([&] { return state_.CreateDB(std::move(id), Parse(config)); });
  }
  void deleteDB(std::string id) { Guard([&] { state_.DeleteDB(id); }); }
  std::string getConfig(std::string id) { return tovanel::Dump(state_.GetConfig(id)); }
  void setConfig(std::string id, std::string config) { Guard([&] { state_.SetConfig(id, Parse(config)); }); }
  void updateConfig(std::string id, std::string changes) {
    Guard([&] { state_.UpdateConfig(id, Parse(changes)); });
  }
  std::string track(std::string id, std::string collection, std::string object_id, std::string action,
                    std::string data) {
    return Guard([&] {
      // Empty data means an empty object here; Parse alone would have turned it into null.
      Json parsed = data.empty() ? Json::object() : Parse(data);
      return tovanel::Dump(tovanel::ToJson(state_.Track(id, collection, std::move(object_id), action, std::move(parsed))));
    });
  }
  // `text`: the raw log, a JS string.
  bool importRaw(std::string id, val text) {
    // Utf8Of turns the JS string into the UTF-8 text that the store reads.
    return Guard([&] { return state_.ImportRaw(id, tovanel::Utf8Of(text)); });
  }
  std::string findAllEvents(std::string id) { return EventsOut(state_.FindAllEvents(id)); }
  std::string findAll(std::string id, std::string collection) { return OutAll(state_.FindAll(id, collection)); }
  std::string findAllWithDeleted(std::string id, std::string collection) {
    return OutAll(state_.FindAllWithDeleted(id, collection));
  }
  std::string findById(std::string id, std::string collection, std::string object_id) {
    return Out(state_.FindById(id, collection, object_id));
  }
  std::string ids() { return tovanel::Dump(Json(state_.Ids())); }

  // Restores from what the page read: `manifest` lists [id, config, pair
  // count] per identity, `frames` (a JS string) holds every key and value
  // in that order.
  void restore(std::string manifest, val frames) {
    Guard([&] {
      Json list = Parse(manifest);
      // The reader and the items it answers point into this string, so it must stay alive until
      // Restore has returned.
      std::string bytes = tovanel::Utf8Of(frames);
      Frames reader(bytes);
      std::vector<tovanel::StoredIdentity> stored;
      for (const Json& item : list) {
        // at() throws on an entry with fewer than three parts, so a short manifest becomes an
        // Error.
        tovanel::StoredIdentity identity{item.at(0).get<std::string>(), item.at(1), {}};
        std::size_t count = item.at(2).get<std::size_t>();
        identity.entries.reserve(count);
        // Only these counts say where one identity ends and the next begins. With counts 2 and 1,
        // the first takes four frames and the second two; a wrong count would give one identity's
        // data to another.
        for (std::size_t i = 0; i < count; ++i) {
          std::optional<std::string_view> key = reader.Next();
          std::optional<std::string_view> value = reader.Next();
          // Key and value must be read in this order, as the frames hold them. A null key becomes
          // "", while a null value stays null.
          identity.entries.push_back({key.value_or(""), value});
        }
        stored.push_back(std::move(identity));
      }
      // The store is touched only after every frame has been read, so damaged input throws before
      // anything is restored.
      state_.Restore(stored);
    });
  }

  // Queries: name and arguments as a JSON array; answers JSON text as
  // UTF-8 bytes, a view that holds until the next call (see eventsToFile).
  val query(std::string name, std::string args_json) {
    // Stored in a member because the returned view shows this memory; a local string would be gone
    // by the time JS read it. If the query throws, the assignment does not happen and the previous
    // answer stays.
    answer_ = Guard([&] {
      Json args = Parse(args_json);
      // A missing or non-string argument reads as "". Empty args_json parses to null, whose size
      // is 0, so then every argument is "".
      auto text = [&](std::size_t i) { return i < args.size() && args[i].is_string() ? args[i].get<std::string>() : std::string(); };
      const std::string id = text(0);
      if (name == "allIdentities") return OutAll(queries_.AllIdentities());
      if (name == "installedAddons") {
        // Left as nullopt unless a string was given, so an absent type stays distinct from an
        // empty one.
        std::optional<std::string> type;
        if (args.size() > 1 && args[1].is_string()) type = args[1].get<std::string>();
        return OutAll(queries_.InstalledAddons(id, type));
      }
      if (name == "findAddon") return Out(queries_.FindAddon(id, text(1)));
      if (name == "allStories") return OutAll(queries_.AllStories(id));
      if (name == "findStory") return Out(queries_.FindStory(id, text(1)));
      if (name == "findNote") return Out(queries_.FindNote(id, text(1)));
      if (name == "notesForChapter") return OutAll(queries_.NotesForChapter(id, text(1)));
      if (name == "defaultStory") return Out(queries_.DefaultStory(id));
      if (name == "defaultStoryWithout") return Out(queries_.DefaultStoryWithout(id, text(1)));
      if (name == "notesForStory") return OutAll(queries_.NotesForStory(id, text(1)));
      if (name == "storyToShare") return tovanel::Dump(queries_.StoryToShare(id, text(1)));
      // A misspelt name ends in an Error, not in an empty answer that could pass for "nothing
      // found".
      throw std::invalid_argument("No query " + name);
    });
    return tovanel::View(answer_);
  }
  // The log as UTF-8 bytes, a view as the query answers are.
  val eventsToFile(std::string id) {
    // Shares answer_ with query, so a call to either one ends the view the other gave out.
    answer_ = queries_.EventsToFile(id);
    return tovanel::View(answer_);
  }
  std::string eventsToCarry(std::string from, std::string into) { return queries_.EventsToCarry(from, into); }

  // Commands: name and arguments as a JSON array; answers
  // {"result": ..., "events": [[identity id, event] for every event
  // recorded, in order]}.
  std::string command(std::string name, std::string args_json) {
    // Starts each command with no events, which also drops those left by a command that threw
    // before it could report them.
    tracked_.clear();
    // Has to finish before the text below is put together, because tracked_ fills up while the
    // command runs. Both parts are JSON already and are joined as text:
    // {"result":null,"events":[]} when nothing was recorded.
    std::string result = Guard([&] { return Command(name, Parse(args_json)); });
    return "{\"result\":" + result + ",\"events\":[" + tracked_ + "]}";
  }

 private:
  std::string Command(const std::string& name, const Json& args) {
    auto arg = [&](std::size_t i) -> const Json& {
      // arg answers a reference, so a missing argument needs a null that outlives the call. The
      // size check matters too, as indexing a const array past its end is undefined.
      static const Json kNull;
      return i < args.size() ? args[i] : kNull;
    };
    auto text = [&](std::size_t i) { return arg(i).is_string() ? arg(i).get<std::string>() : std::string(); };
    auto event = [](const tovanel::Event& e) { return tovanel::Dump(tovanel::ToJson(e)); };
    const std::string id = text(0);
    if (name == "afterRestore") {
      commands_.AfterRestore();
      // There is no value to report, but the result still has to be valid JSON, because command
      // pastes it into its answer.
      return "null";
    }
    // A missing or null fifth argument becomes {}, matching what the track method does with empty
    // data.
    if (name == "track") return event(commands_.Track(id, text(1), text(2), text(3), arg(4).is_null() ? Json::object() : arg(4)));
    if (name == "addIdentity") return event(commands_.AddIdentity(arg(0)));
    if (name == "ensureDefaultStory") return tovanel::Dump(commands_.EnsureDefaultStory(id));
    if (name == "setDefaultStory") return event(commands_.SetDefaultStory(id, text(1)));
    if (name == "fileLooseNotes") {
      std::string out = "[";
      // The same comma rule as in OutAll; when no note is filed the result is "[]".
      for (const tovanel::Event& e : commands_.FileLooseNotes(id)) out += (out.size() > 1 ? "," : "") + event(e);
      return out + "]";
    }
    // Records are passed on as JSON through arg, ids and other plain strings through text, which
    // turns a wrong type into "".
    if (name == "installAddon") return event(commands_.InstallAddon(id, arg(1), text(2)));
    if (name == "uninstallAddon") return event(commands_.UninstallAddon(id, text(1)));
    if (name == "addStory") return event(commands_.AddStory(id, arg(1)));
    if (name == "renameStory") return event(commands_.RenameStory(id, text(1), arg(2)));
    if (name == "deleteStory") return event(commands_.DeleteStory(id, text(1)));
    if (name == "importSharedStory") return tovanel::Dump(Json(commands_.ImportSharedStory(id, arg(1))));
    if (name == "addNote") return event(commands_.AddNote(id, arg(1)));
    if (name == "updateNote") return event(commands_.UpdateNote(id, text(1), arg(2)));
    if (name == "deleteNote") return event(commands_.DeleteNote(id, text(1)));
    if (name == "moveNote") return event(commands_.MoveNote(id, text(1), arg(2)));
    throw std::invalid_argument("No command " + name);
  }

  // These four are built in this order, and each later one is given earlier ones in the
  // constructor. Moving a declaration would hand a constructor a member that does not exist yet.
  JsDevice device_;
  tovanel::MultipleEventStore state_;
  tovanel::Queries queries_;
  tovanel::Commands commands_;
  // Pairs recorded by the running command, joined by commas and without the enclosing brackets.
  std::string tracked_;
  std::string answer_;  // the last query or eventsToFile answer, which its view shows
};

// The manifest crosses as JSON text and the url as a plain string. The answer holds the id and
// data of the record built from them, and a failure arrives as an Error.
std::string Installable(std::string manifest, std::string url) {
  return Guard([&] {
    tovanel::InstallRecord record = tovanel::Installable(Parse(manifest), url);
    return tovanel::Dump(Json{{"id", record.id}, {"data", record.data}});
  });
}

// Two outcomes to keep apart: an anchor that cannot be normalised answers "null", while text that
// is not JSON throws.
std::string NormaliseAnchor(std::string anchor) {
  return Guard([&] {
    std::optional<Json> normal = tovanel::NormaliseAnchor(Parse(anchor));
    return normal ? tovanel::Dump(*normal) : std::string("null");
  });
}

std::string Between(val a, val b) {
  return Guard([&] {
    // Anything but a string, null and undefined included, becomes nullopt, so a missing neighbour
    // is not confused with an empty key.
    auto key = [](const val& v) { return v.isString() ? std::optional<std::string>(v.as<std::string>()) : std::nullopt; };
    return tovanel::Between(key(a), key(b));
  });
}

std::string DefaultAddon() {
  const tovanel::DefaultAddon& addon = tovanel::GetDefaultAddon();
  return tovanel::Dump(Json{{"manifest", addon.manifest}, {"url", addon.url}});
}

}  // namespace

EMSCRIPTEN_BINDINGS(tovanel_state) {
  // The JS object owns the whole core, so delete() on it also destroys the store and any text a
  // view still shows.
  emscripten::class_<StateCore>("StateCore")
      .constructor<val>()
      .function("createDB", &StateCore::createDB)
      .function("deleteDB", &StateCore::deleteDB)
      .function("getConfig", &StateCore::getConfig)
      .function("setConfig", &StateCore::setConfig)
      .function("updateConfig", &StateCore::updateConfig)
      .function("track", &StateCore::track)
      .function("importRaw", &StateCore::importRaw)
      .function("findAllEvents", &StateCore::findAllEvents)
      .function("findAll", &StateCore::findAll)
      .function("findAllWithDeleted", &StateCore::findAllWithDeleted)
      .function("findById", &StateCore::findById)
      .function("ids", &StateCore::ids)
      .function("restore", &StateCore::restore)
      .function("query", &StateCore::query)
      .function("eventsToFile", &StateCore::eventsToFile)
      .function("eventsToCarry", &StateCore::eventsToCarry)
      .function("command", &StateCore::command);
  emscripten::function("installable", &Installable);
  emscripten::function("normaliseAnchor", &NormaliseAnchor);
  emscripten::function("between", &Between);
  emscripten::function("defaultAddon", &DefaultAddon);
}
