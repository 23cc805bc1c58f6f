/*
 * Turns requests about identities, add-ons, studies and notes into events in an identity's log. A
 * command checks its input, reads the current state from the log or the queries, and records
 * through Track, which also tells the on_track listener. Recording changes the folded objects
 * being read, so ids and order keys are copied out before a loop that records. Notes are kept in
 * order by string keys: Place works out a key between two neighbours, and MoveTied then shifts the
 * notes that shared one.
 */
#include "commands/commands.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "commands/seed.h"
#include "queries/addon.h"
#include "queries/anchor.h"
#include "state/default_story.h"
#include "state/order_key.h"

namespace tovanel {
namespace {

// The key `between` gives with no neighbours; notes of older builds that
// carry none are filed with it.
constexpr const char* kFirstKey = "V";

// The message travels in a std::invalid_argument, the same type Log throws for an unknown
// identity.
void Check(bool ok, const char* message) {
  if (!ok) throw std::invalid_argument(message);
}

void CheckId(std::string_view id) { Check(!id.empty(), "Name what this acts on by its id."); }

// A note or its id, as given for before and after.
std::string IdOf(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return TextField(value, "id");
}

// A null field reads as empty text; other values go through ScriptString.
std::string TextOf(const Json& value) {
  if (value.is_null()) return std::string();
  return ScriptString(&value);
}

// Gives a note without an order key the fallback, so that a move event always carries a key.
std::string OrderOr(const FoldedObject& note, const char* fallback) {
  std::string order = TextField(note, "order");
  return order.empty() ? fallback : order;
}

// Accepts a non-empty string of letters, digits, '_', '-' and ':'. It guards ids that come from a
// shared study and are then used as object ids in the local log.
bool IsObjectId(const Json& id) {
  if (!id.is_string() || id.get_ref<const std::string&>().empty()) return false;
  for (char c : id.get_ref<const std::string&>()) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ':')) return false;
  }
  return true;
}

}  // namespace

// Throws rather than returning null, so callers can use the reference at once; some call it just
// for that check. The log stays owned by state_.
EventStore& Commands::Log(std::string_view identity) const {
  EventStore* log = identity.empty() ? nullptr : state_.Log(identity);
  if (!log) throw std::invalid_argument("That identity is not on this device.");
  return *log;
}

// The checked way to record against an existing object. Creates that leave the id empty call Track
// directly, because CheckId would refuse them.
Event Commands::Record(std::string_view identity, std::string_view collection, std::string_view id,
                       std::string_view action, Json data) {
  Log(identity);
  CheckId(id);
  return Track(identity, collection, std::string(id), action, std::move(data));
}

// The commands here all record through this method, so the listener hears of each of their events,
// after it has been recorded. on_track may be unset.
Event Commands::Track(std::string_view identity, std::string_view collection, std::string object_id,
                      std::string_view action, Json data) {
  Event event = state_.Track(identity, collection, std::move(object_id), action, std::move(data));
  if (on_track) on_track(std::string(identity), event);
  return event;
}

void Commands::AfterRestore() {
  std::vector<std::string> ids;
  // Ids are copied first, since FileLooseNotes records events while the loop below runs.
  for (const FoldedObject* identity : queries_.AllIdentities()) ids.push_back(TextField(*identity, "id"));
  if (ids.empty()) {
    AddIdentity(Json::object());
    return;
  }
  for (const std::string& id : ids) {
    // An identity can be known without having a log here; FileLooseNotes would throw for it, so it
    // is passed over.
    if (state_.Log(id)) FileLooseNotes(id);
  }
}

// The order matters. CreateDB supplies the id, which names both the log and the identity object
// inside it and replaces any id in the input. The add-on and the first study come last, because
// both look that log up. Only the identity's create event is returned; the others reach the
// listener alone.
Event Commands::AddIdentity(const Json& identity) {
  Json data = identity.is_object() ? identity : Json::object();
  const Json& name = Field(identity, "name");
  data["name"] = Truthy(name) ? name : Json("My Account");
  std::string id = state_.CreateDB("", Json::object());
  data["id"] = id;
  Event created = Track(id, "identities", id, "create", std::move(data));
  const DefaultAddon& addon = GetDefaultAddon();
  InstallAddon(id, addon.manifest, addon.url);
  EnsureDefaultStory(id);
  return created;
}

std::string Commands::SeedStory(std::string_view identity) {
  // Deleted studies are passed in as well, so the choice of id can take them into account.
  std::string id = NextSeededStoryId(identity, Log(identity).FindAllWithDeleted("stories"));
  Track(identity, "stories", id, "create", Json{{"name", kSeededStoryName}});
  return id;
}

// May record a create event, so callers copy what they need from folded objects beforehand. With
// no default study it seeds one under `next`; with one present it seeds only if `next` is still
// the first seeded id.
Json Commands::EnsureDefaultStory(std::string_view identity) {
  EventStore& log = Log(identity);
  std::string next = NextSeededStoryId(identity, log.FindAllWithDeleted("stories"));
  const FoldedObject* current = queries_.DefaultStory(identity);
  // Seed once: on a first start, or on a log from before default studies
  // that never held the seeded one. A deleted seed is not brought back
  // while other studies are left.
  if (current && next != SeededStoryId(identity)) return ToJson(*current);
  std::string id = SeedStory(identity);
  // Dereferenced without a test: the create event just recorded must already show in the log.
  return ToJson(*log.FindById("stories", id));
}

// The choice is an update to the identity object, whose id is the identity itself. DeleteStory
// reads that same object through ChosenStoryId.
Event Commands::SetDefaultStory(std::string_view identity, std::string_view story_id) {
  CheckId(story_id);
  return Record(identity, "identities", identity, "update", Json{{"defaultStoryId", std::string(story_id)}});
}

// A note is loose when it names no study or one that FindById does not find. Each gets a move
// event to the default study and keeps its own order key, or "V" if it has none.
std::vector<Event> Commands::FileLooseNotes(std::string_view identity) {
  EventStore& log = Log(identity);
  std::vector<const FoldedObject*> loose;
  for (const FoldedObject* note : log.FindAll("notes")) {
    std::string story = TextField(*note, "storyId");
    if (story.empty() || !log.FindById("stories", story)) loose.push_back(note);
  }
  // Returning here keeps EnsureDefaultStory from seeding a study when there is nothing to file.
  if (loose.empty()) return {};
  // Stable, so notes that tie on order stay in the sequence the log gave.
  std::stable_sort(loose.begin(), loose.end(),
                   [](const FoldedObject* a, const FoldedObject* b) { return SortsByOrder(*a, *b); });
  // Read before anything is recorded: recording changes the notes.
  std::vector<std::pair<std::string, std::string>> places;  // id, order
  for (const FoldedObject* note : loose) places.emplace_back(TextField(*note, "id"), OrderOr(*note, kFirstKey));
  std::string home = TextField(EnsureDefaultStory(identity), "id");
  std::vector<Event> moved;
  for (const auto& [id, order] : places) {
    moved.push_back(Track(identity, "notes", id, "move", Json{{"storyId", home}, {"order", order}}));
  }
  return moved;
}

Event Commands::InstallAddon(std::string_view identity, const Json& manifest, std::string_view url) {
  // Called for its check alone, so an unknown identity is reported before any trouble with the
  // manifest.
  Log(identity);
  InstallRecord record = Installable(manifest, url);
  return Track(identity, "addons", record.id, "install", std::move(record.data));
}

Event Commands::UninstallAddon(std::string_view identity, std::string_view addon_id) {
  return Record(identity, "addons", addon_id, "uninstall", Json::object());
}

Event Commands::AddStory(std::string_view identity, const Json& story) {
  Log(identity);
  const Json& name = Field(story, "name");
  Check(name.is_string(), "A study needs a name.");
  // Takes over nothing but the name from the input. The empty object id leaves the new study's id
  // to state_.Track, and Record would refuse it.
  return Track(identity, "stories", "", "create", Json{{"name", name}});
}

Event Commands::RenameStory(std::string_view identity, std::string_view story_id, const Json& name) {
  Check(name.is_string(), "A study needs a name.");
  return Record(identity, "stories", story_id, "rename", Json{{"name", name}});
}

// Moves the study's notes to another study before deleting it, so no note is left pointing at a
// deleted one. The delete event comes last: if a move throws, the study is still there with the
// notes not yet moved.
Event Commands::DeleteStory(std::string_view identity, std::string_view story_id) {
  EventStore& log = Log(identity);
  CheckId(story_id);
  Check(log.FindById("stories", story_id) != nullptr, "That study is not here any more.");
  std::optional<std::string> chosen = ChosenStoryId(log.FindByIdWithDeleted("identities", identity));
  const FoldedObject* next = DefaultStoryIn(identity, log.FindAllWithDeleted("stories"), chosen, std::string(story_id));
  // With no other study to fall back on, a new one is seeded first. The id is copied now because
  // `next` points into state that the moves change.
  std::string home = next ? TextField(*next, "id") : SeedStory(identity);
  std::vector<std::pair<std::string, std::string>> notes;
  for (const FoldedObject* note : queries_.NotesForStory(identity, story_id)) {
    notes.emplace_back(TextField(*note, "id"), OrderOr(*note, kFirstKey));
  }
  for (const auto& [id, order] : notes) {
    Track(identity, "notes", id, "move", Json{{"storyId", home}, {"order", order}});
  }
  return Track(identity, "stories", std::string(story_id), "delete", Json::object());
}

// Can be repeated for the same study: ids are kept from the shared copy, and a study or note
// already known here, even a deleted one, is not created again. A second import therefore adds
// only the notes that are new. The result is the study's id, also when no notes were taken.
std::string Commands::ImportSharedStory(std::string_view identity, const Json& shared) {
  EventStore& log = Log(identity);
  static const char* kUnreadable = "That shared study cannot be read.";
  Check(IsObjectId(Field(shared, "id")) && Field(shared, "name").is_string(), kUnreadable);
  const Json& notes = Field(shared, "notes");
  Check(notes.is_null() || notes.is_array(), kUnreadable);
  if (notes.is_array()) {
    // The whole list is checked before the first event, so one bad note id refuses the import with
    // nothing recorded.
    for (const Json& note : notes) Check(IsObjectId(Field(note, "id")), kUnreadable);
  }
  std::string id = TextField(shared, "id");
  if (!log.FindByIdWithDeleted("stories", id)) {
    Track(identity, "stories", id, "create", Json{{"name", shared["name"]}});
  }
  // Deleted here: notes filed under it would land in no study.
  if (!log.FindById("stories", id) || !notes.is_array()) return id;
  for (const Json& note : notes) {
    std::string note_id = TextField(note, "id");
    // Leaves local edits alone and does not bring back a note deleted here.
    if (log.FindByIdWithDeleted("notes", note_id)) continue;
    Json data = Json::object();
    data["ref"] = TextOf(Field(note, "ref"));
    const Json& anchor = Field(note, "anchor");
    if (!anchor.is_null()) data["anchor"] = anchor;
    data["body"] = TextOf(Field(note, "body"));
    data["storyId"] = id;
    data["order"] = Field(note, "order");
    Track(identity, "notes", note_id, "create", std::move(data));
  }
  return id;
}

// Finds the key for a note put before or after another, without recording anything. Say n1 and n2
// both have key "V" and n3 has "k": placing after n1 gives previous "V", tied n2 and ceiling "k".
// The new note gets a key between "V" and "k", and n2 is to move between that key and "k".
Commands::Placement Commands::Place(std::string_view identity, const std::string& story_id,
                                    std::string_view note_id, const Json& before, const Json& after) const {
  std::vector<std::pair<std::string, std::string>> siblings;  // id, order
  for (const FoldedObject* note : queries_.NotesForStory(identity, story_id)) {
    std::string id = TextField(*note, "id");
    // The note being moved is left out, so its old key neither bounds the new one nor counts as
    // tied.
    if (id != note_id) siblings.emplace_back(std::move(id), TextField(*note, "order"));
  }
  // The end is the default, used when no neighbour is given or the one named is not in this study.
  // If both are given, before wins.
  std::size_t index = siblings.size();
  bool use_before = Truthy(before);
  std::string target = use_before ? IdOf(before) : Truthy(after) ? IdOf(after) : std::string();
  for (std::size_t i = 0; !target.empty() && i < siblings.size(); ++i) {
    if (siblings[i].first == target) {
      index = use_before ? i : i + 1;
      break;
    }
  }
  // Notes sharing the previous note's key (two devices appended at once)
  // leave no room beside it: the new note takes the room and they move up
  // behind it. Notes without a key (older builds) sort first, as if they
  // shared the very start.
  std::string previous = index > 0 ? siblings[index - 1].second : std::string();
  Placement placement;
  std::size_t j = index;
  while (j < siblings.size() && siblings[j].second == previous) placement.tied.push_back(siblings[j++].first);
  // With no later note the ceiling stays unset and the range is open at the top.
  if (j < siblings.size()) placement.ceiling = siblings[j].second;
  placement.order = Between(previous.empty() ? std::nullopt : std::optional<std::string>(previous), placement.ceiling);
  // Check every key now, so that nothing is recorded when one cannot be made.
  std::string last = placement.order;
  // A rehearsal of the keys MoveTied will ask for, with the same arguments; the results are
  // dropped. A failure here comes before the caller records the placed note.
  for (std::size_t k = 0; k < placement.tied.size(); ++k) last = Between(last, placement.ceiling);
  return placement;
}

// Runs after the placed note has been recorded. Each new key is the lower bound for the next, so
// the tied notes keep their order among themselves.
void Commands::MoveTied(std::string_view identity, const std::string& story_id, const Placement& placement) {
  std::string last = placement.order;
  for (const std::string& id : placement.tied) {
    last = Between(last, placement.ceiling);
    Track(identity, "notes", id, "move", Json{{"storyId", story_id}, {"order", last}});
  }
}

// A note needs a body or an anchored passage: text without a verse is fine, a blank body with an
// anchor is a clip, and a blank body with only a ref is refused. These checks come before
// EnsureDefaultStory, which may already record a study.
Event Commands::AddNote(std::string_view identity, const Json& note) {
  Log(identity);
  std::optional<Json> anchor = NormaliseAnchor(Field(note, "anchor"));
  // An anchor decides the verse by its start; a ref given beside it is ignored.
  std::string ref = anchor ? (*anchor)["start"]["ref"].get<std::string>() : TextOf(Field(note, "ref"));
  std::string body = TextOf(Field(note, "body"));
  bool blank = Trim(body).empty();
  if (!ref.empty() && !IsVerseRef(ref)) throw std::invalid_argument("Not a verse: " + ref);
  Check(!(ref.empty() && blank), "A note needs a verse or a body");
  Check(!(blank && !anchor), "A clip needs a passage");
  std::string story = TextField(note, "storyId");
  if (story.empty()) story = TextField(EnsureDefaultStory(identity), "id");
  // Worked out before the create event, so a missing key stops the command with no note recorded.
  Placement placement = Place(identity, story, "", Field(note, "before"), Field(note, "after"));
  Json data = Json::object();
  data["ref"] = ref;
  if (anchor) data["anchor"] = std::move(*anchor);
  data["body"] = body;
  data["storyId"] = story;
  data["order"] = placement.order;
  Event created = Track(identity, "notes", "", "create", std::move(data));
  // These moves are not in the return value; they reach the listener through Track.
  MoveTied(identity, story, placement);
  return created;
}

Event Commands::UpdateNote(std::string_view identity, std::string_view note_id, const Json& body) {
  // Unlike AddNote, which turns a null body into empty text, an update insists on a string.
  Check(body.is_string(), "A note's body is text.");
  return Record(identity, "notes", note_id, "update", Json{{"body", body}});
}

Event Commands::DeleteNote(std::string_view identity, std::string_view note_id) {
  return Record(identity, "notes", note_id, "delete", Json::object());
}

Event Commands::MoveNote(std::string_view identity, std::string_view note_id, const Json& place) {
  Log(identity);
  CheckId(note_id);
  std::string story = TextField(place, "storyId");
  // A place without a study means the default one, even for a note now filed elsewhere.
  if (story.empty()) story = TextField(EnsureDefaultStory(identity), "id");
  // Passing the note's own id keeps it from being its own neighbour when it moves within a study.
  Placement placement = Place(identity, story, note_id, Field(place, "before"), Field(place, "after"));
  Event moved = Track(identity, "notes", std::string(note_id), "move",
                      Json{{"storyId", story}, {"order", placement.order}});
  MoveTied(identity, story, placement);
  return moved;
}

}  // namespace tovanel
