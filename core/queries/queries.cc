/*
 * Answers reads of the folded event state: lookups by id, ordered lists of notes, the choice of
 * default study, and exports of a log as text. An empty identity is turned away before the state
 * is asked, except in AllIdentities, which reads across all logs. DefaultStory settles where a
 * note without a live study belongs, so NotesForStory and EventsToCarry both go through it, and
 * StoryToShare builds on NotesForStory. The exports walk events instead of folded objects, and
 * EventsToCarry rewrites a line only where a note must name another study.
 */
#include "queries/queries.h"

#include <algorithm>
#include <tuple>

#include "state/default_story.h"

namespace tovanel {
namespace {

// Reads the digits after the second point, so "john.1.11" gives 11 and sorts after verse 2, which
// a text comparison would not do. A ref with fewer than two points, or with no digit there, gives
// 0.
long long VerseNumber(std::string_view ref) {
  std::size_t first = ref.find('.');
  if (first == std::string_view::npos) return 0;
  std::size_t second = ref.find('.', first + 1);
  if (second == std::string_view::npos) return 0;
  long long n = 0;
  // The bound on n stops a long run of digits from overflowing: the largest result is 9999999999.
  for (std::size_t i = second + 1; i < ref.size() && ref[i] >= '0' && ref[i] <= '9' && n < 1000000000; ++i) {
    n = n * 10 + (ref[i] - '0');
  }
  return n;
}

// A note without a numeric start offset counts as 0, so a note on the whole verse comes before one
// anchored at character 4.
double StartOffset(const FoldedObject& note) {
  Json anchor = note.Get("anchor").ToJson();
  const Json& offset = Field(Field(anchor, "start"), "offset");
  return offset.is_number() ? offset.get<double>() : 0;
}

// Sorts notes by verse, then start offset, then createdAt, then id; each
// note's place is read once rather than at every comparison.
void SortByVerse(std::vector<const FoldedObject*>& notes) {
  struct Place {
    long long verse;
    double offset, created;
    std::string id;
    const FoldedObject* note;
    // The fields are compared in this order; the tuple holds references, so it must not outlive
    // its Place.
    auto Key() const { return std::tie(verse, offset, created, id); }
  };
  std::vector<Place> places;
  places.reserve(notes.size());
  for (const FoldedObject* n : notes) {
    places.push_back({VerseNumber(TextField(*n, "ref")), StartOffset(*n), CreatedAt(*n), TextField(*n, "id"), n});
  }
  std::stable_sort(places.begin(), places.end(), [](const Place& a, const Place& b) { return a.Key() < b.Key(); });
  for (std::size_t i = 0; i < places.size(); ++i) notes[i] = places[i].note;
}

// Builds a log line from new data under the event's own key, which keeps the key as it was.
std::string Line(const Event& event, const Json& data) {
  std::string written;
  return RawLine(event.key(), LocalForm(data, written));
}

}  // namespace

bool SortsByOrder(const FoldedObject& a, const FoldedObject& b) {
  std::string oa = TextField(a, "order"), ob = TextField(b, "order");
  if (oa != ob) return oa < ob;
  return TextField(a, "id") < TextField(b, "id");
}

// The empty name asks across every log, which is why the other queries test for an empty identity
// before calling FindAll.
std::vector<const FoldedObject*> Queries::AllIdentities() const { return state_.FindAll("", "identities"); }

std::vector<const FoldedObject*> Queries::InstalledAddons(std::string_view identity,
                                                          const std::optional<std::string>& type) const {
  if (identity.empty()) return {};
  std::vector<const FoldedObject*> out = state_.FindAll(identity, "addons");
  // An uninstalled addon is still in the folded state, marked by uninstalledAt, so it has to be
  // filtered out here and in FindAddon.
  std::erase_if(out, [&](const FoldedObject* a) {
    return a->Has("uninstalledAt") || (type && TextField(*a, "type") != *type);
  });
  return out;
}

const FoldedObject* Queries::FindAddon(std::string_view identity, std::string_view addon_id) const {
  if (identity.empty()) return nullptr;
  const FoldedObject* addon = state_.FindById(identity, "addons", addon_id);
  return addon && !addon->Has("uninstalledAt") ? addon : nullptr;
}

bool Queries::IsInstalled(std::string_view identity, std::string_view addon_id) const {
  return FindAddon(identity, addon_id) != nullptr;
}

std::vector<const FoldedObject*> Queries::AllStories(std::string_view identity) const {
  if (identity.empty()) return {};
  return state_.FindAll(identity, "stories");
}

const FoldedObject* Queries::FindStory(std::string_view identity, std::string_view story_id) const {
  return identity.empty() ? nullptr : state_.FindById(identity, "stories", story_id);
}

const FoldedObject* Queries::FindNote(std::string_view identity, std::string_view note_id) const {
  return identity.empty() ? nullptr : state_.FindById(identity, "notes", note_id);
}

std::vector<const FoldedObject*> Queries::NotesForChapter(std::string_view identity, std::string_view chapter) const {
  EventStore* log = identity.empty() ? nullptr : state_.Log(identity);
  if (!log) return {};
  // The closing point keeps "john.1" from taking in "john.10.1" or "john.11.2".
  std::string prefix = std::string(chapter) + ".";
  std::vector<const FoldedObject*> out;
  // The chapter rules out nearly every note: ask it first. A reference
  // written with escapes is no verse of any chapter.
  for (const FoldedObject* note : log->FindAllWithDeleted("notes")) {
    std::optional<std::string_view> ref = note->Get("ref").PlainText();
    // The list holds deleted notes too, so they are dropped here, after the cheaper prefix test.
    if (ref && ref->starts_with(prefix) && !IsDeleted(*note)) out.push_back(note);
  }
  SortByVerse(out);
  return out;
}

const FoldedObject* Queries::DefaultStory(std::string_view identity) const {
  EventStore* log = identity.empty() ? nullptr : state_.Log(identity);
  if (!log) return nullptr;
  // Deleted studies are passed along as well, together with the choice recorded on the identity's
  // own object.
  return DefaultStoryIn(identity, log->FindAllWithDeleted("stories"),
                        ChosenStoryId(log->FindById("identities", identity)));
}

const FoldedObject* Queries::DefaultStoryWithout(std::string_view identity, std::string_view story_id) const {
  EventStore* log = identity.empty() ? nullptr : state_.Log(identity);
  if (!log) return nullptr;
  return DefaultStoryIn(identity, log->FindAllWithDeleted("stories"),
                        ChosenStoryId(log->FindById("identities", identity)), std::string(story_id));
}

std::vector<const FoldedObject*> Queries::NotesForStory(std::string_view identity, std::string_view story_id) const {
  EventStore* log = identity.empty() ? nullptr : state_.Log(identity);
  if (!log) return {};
  const FoldedObject* fallback = DefaultStory(identity);
  std::string fallback_id = fallback ? TextField(*fallback, "id") : std::string();
  // An empty id asks for the default study; if there is none either, no note has a home to be
  // listed under.
  std::string asked = story_id.empty() ? fallback_id : std::string(story_id);
  if (asked.empty()) return {};
  std::vector<const FoldedObject*> out;
  for (const FoldedObject* note : log->FindAll("notes")) {
    std::string named = TextField(*note, "storyId");
    bool live = !named.empty() && log->FindById("stories", named);
    // A note whose storyId is empty or names no live study counts under the default. Asking for a
    // deleted study by its id therefore finds nothing: its notes have moved to the default.
    if ((live ? named : fallback_id) == asked) out.push_back(note);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const FoldedObject* a, const FoldedObject* b) { return SortsByOrder(*a, *b); });
  return out;
}

Json Queries::StoryToShare(std::string_view identity, std::string_view story_id) const {
  const FoldedObject* story = FindStory(identity, story_id);
  if (!story) return nullptr;
  Json shared = Json::object();
  shared["id"] = story->Get("id").ToJson();
  shared["name"] = story->Get("name").ToJson();
  Json notes = Json::array();
  for (const FoldedObject* note : NotesForStory(identity, story_id)) {
    Json n = Json::object();
    for (std::string_view field : {"id", "ref", "body", "order"}) n[std::string(field)] = note->Get(field).ToJson();
    Json anchor = note->Get("anchor").ToJson();
    if (!anchor.is_null()) n["anchor"] = std::move(anchor);
    notes.push_back(std::move(n));
  }
  shared["notes"] = std::move(notes);
  return shared;
}

std::string Queries::EventsToFile(std::string_view identity) const {
  if (identity.empty() || !state_.Log(identity)) return std::string();
  std::vector<const Event*> events = state_.FindAllEvents(identity);
  // Room for every line, measured without reading the texts: each is
  // read once, when it is copied.
  std::size_t size = 0;
  // The 2 leaves room for the separators around key and data. The sum only sizes the buffer, so a
  // low estimate costs a reallocation and no text.
  for (const Event* event : events) size += event->key().size() + event->local().value_or("").size() + 2;
  std::string out;
  out.reserve(size);
  for (const Event* event : events) {
    if (!out.empty()) out += '\n';
    out += event->line();
  }
  return out;
}

std::string Queries::EventsToCarry(std::string_view from, std::string_view into) const {
  if (from.empty() || !state_.Log(from)) return std::string();
  std::vector<const Event*> events = state_.FindAllEvents(from);
  std::erase_if(events, [](const Event* e) { return e->collection() != "notes" && e->collection() != "stories"; });
  const std::string seeded = SeededStoryId(from);
  // Any event on the seeded study other than its create, such as a rename, makes it worth carrying
  // over.
  bool untouched = std::all_of(events.begin(), events.end(), [&](const Event* e) {
    return e->collection() != "stories" || e->object_id() != seeded || e->action() == "create";
  });
  // Without a home, because the seed was touched or `into` has no default study, the loop copies
  // every line unchanged.
  const FoldedObject* home = untouched && !into.empty() ? DefaultStory(into) : nullptr;
  std::string out;
  for (const Event* event : events) {
    std::string line;
    if (home) {
      if (event->collection() == "stories" && event->object_id() == seeded) continue;
      Json data = event->data();
      if (data.is_object() && TextField(data, "storyId") == seeded && data["storyId"].is_string()) {
        data["storyId"] = home->Get("id").ToJson();
        line = Line(*event, data);
      }
    }
    if (!out.empty()) out += '\n';
    // An empty `line` means nothing was rewritten, so the event's original text goes out.
    out += line.empty() ? std::string(event->line()) : line;
  }
  return out;
}

}  // namespace tovanel
