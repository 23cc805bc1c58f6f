#include "queries/queries.h"

#include <algorithm>
#include <tuple>

#include "state/default_story.h"

namespace tovanel {
namespace {

long long VerseNumber(std::string_view ref) {
  std::size_t first = ref.find('.');
  if (first == std::string_view::npos) return 0;
  std::size_t second = ref.find('.', first + 1);
  if (second == std::string_view::npos) return 0;
  long long n = 0;
  for (std::size_t i = second + 1; i < ref.size() && ref[i] >= '0' && ref[i] <= '9' && n < 1000000000; ++i) {
    n = n * 10 + (ref[i] - '0');
  }
  return n;
}

double StartOffset(const Json& note) {
  const Json& offset = Field(Field(Field(note, "anchor"), "start"), "offset");
  return offset.is_number() ? offset.get<double>() : 0;
}

std::string_view TextView(const Json& value, std::string_view name) {
  const Json& f = Field(value, name);
  return f.is_string() ? std::string_view(f.get_ref<const std::string&>()) : std::string_view();
}

// Sorts notes by verse, then start offset, then createdAt, then id; each
// note's place is read once rather than at every comparison.
void SortByVerse(std::vector<const Json*>& notes) {
  struct Place {
    long long verse;
    double offset, created;
    std::string_view id;
    const Json* note;
    auto Key() const { return std::tie(verse, offset, created, id); }
  };
  std::vector<Place> places;
  places.reserve(notes.size());
  for (const Json* n : notes) {
    places.push_back({VerseNumber(TextView(*n, "ref")), StartOffset(*n), CreatedAt(*n), TextView(*n, "id"), n});
  }
  std::stable_sort(places.begin(), places.end(), [](const Place& a, const Place& b) { return a.Key() < b.Key(); });
  for (std::size_t i = 0; i < places.size(); ++i) notes[i] = places[i].note;
}

std::string Line(const Event& event, const Json& data) {
  std::string written;
  return RawLine(event.key(), LocalForm(data, written));
}

}  // namespace

bool SortsByOrder(const Json& a, const Json& b) {
  std::string oa = TextField(a, "order"), ob = TextField(b, "order");
  if (oa != ob) return oa < ob;
  return TextField(a, "id") < TextField(b, "id");
}

std::vector<const Json*> Queries::AllIdentities() const { return state_.FindAll("", "identities"); }

std::vector<const Json*> Queries::InstalledAddons(std::string_view identity,
                                                  const std::optional<std::string>& type) const {
  if (identity.empty()) return {};
  std::vector<const Json*> out = state_.FindAll(identity, "addons");
  std::erase_if(out, [&](const Json* a) {
    return a->contains("uninstalledAt") || (type && TextField(*a, "type") != *type);
  });
  return out;
}

const Json* Queries::FindAddon(std::string_view identity, std::string_view addon_id) const {
  if (identity.empty()) return nullptr;
  const Json* addon = state_.FindById(identity, "addons", addon_id);
  return addon && !addon->contains("uninstalledAt") ? addon : nullptr;
}

bool Queries::IsInstalled(std::string_view identity, std::string_view addon_id) const {
  return FindAddon(identity, addon_id) != nullptr;
}

std::vector<const Json*> Queries::AllStories(std::string_view identity) const {
  if (identity.empty()) return {};
  return state_.FindAll(identity, "stories");
}

const Json* Queries::FindStory(std::string_view identity, std::string_view story_id) const {
  return identity.empty() ? nullptr : state_.FindById(identity, "stories", story_id);
}

const Json* Queries::FindNote(std::string_view identity, std::string_view note_id) const {
  return identity.empty() ? nullptr : state_.FindById(identity, "notes", note_id);
}

std::vector<const Json*> Queries::NotesForChapter(std::string_view identity, std::string_view chapter) const {
  EventStore* log = identity.empty() ? nullptr : state_.Log(identity);
  if (!log) return {};
  std::string prefix = std::string(chapter) + ".";
  std::vector<const Json*> out;
  // The chapter rules out nearly every note: ask it first.
  for (const Json* note : log->FindAllWithDeleted("notes")) {
    const Json& ref = Field(*note, "ref");
    if (ref.is_string() && ref.get_ref<const std::string&>().starts_with(prefix) && !IsDeleted(*note)) {
      out.push_back(note);
    }
  }
  SortByVerse(out);
  return out;
}

const Json* Queries::DefaultStory(std::string_view identity) const {
  EventStore* log = identity.empty() ? nullptr : state_.Log(identity);
  if (!log) return nullptr;
  std::optional<std::string> chosen;
  if (const Json* self = log->FindById("identities", identity)) {
    if (Field(*self, "defaultStoryId").is_string()) chosen = TextField(*self, "defaultStoryId");
  }
  return DefaultStoryIn(identity, log->FindAllWithDeleted("stories"), chosen);
}

std::vector<const Json*> Queries::NotesForStory(std::string_view identity, std::string_view story_id) const {
  EventStore* log = identity.empty() ? nullptr : state_.Log(identity);
  if (!log) return {};
  const Json* fallback = DefaultStory(identity);
  std::string fallback_id = fallback ? TextField(*fallback, "id") : std::string();
  std::string asked = story_id.empty() ? fallback_id : std::string(story_id);
  if (asked.empty()) return {};
  std::vector<const Json*> out;
  for (const Json* note : log->FindAll("notes")) {
    std::string named = TextField(*note, "storyId");
    bool live = !named.empty() && log->FindById("stories", named);
    if ((live ? named : fallback_id) == asked) out.push_back(note);
  }
  std::stable_sort(out.begin(), out.end(), [](const Json* a, const Json* b) { return SortsByOrder(*a, *b); });
  return out;
}

Json Queries::StoryToShare(std::string_view identity, std::string_view story_id) const {
  const Json* story = FindStory(identity, story_id);
  if (!story) return nullptr;
  Json shared = Json::object();
  shared["id"] = (*story)["id"];
  shared["name"] = Field(*story, "name");
  Json notes = Json::array();
  for (const Json* note : NotesForStory(identity, story_id)) {
    Json n = Json::object();
    n["id"] = (*note)["id"];
    n["ref"] = Field(*note, "ref");
    n["body"] = Field(*note, "body");
    n["order"] = Field(*note, "order");
    const Json& anchor = Field(*note, "anchor");
    if (!anchor.is_null()) n["anchor"] = anchor;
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
  bool untouched = std::all_of(events.begin(), events.end(), [&](const Event* e) {
    return e->collection() != "stories" || e->object_id() != seeded || e->action() == "create";
  });
  const Json* home = untouched && !into.empty() ? DefaultStory(into) : nullptr;
  std::string out;
  for (const Event* event : events) {
    std::string line;
    if (home) {
      if (event->collection() == "stories" && event->object_id() == seeded) continue;
      Json data = event->data();
      if (data.is_object() && TextField(data, "storyId") == seeded && data["storyId"].is_string()) {
        data["storyId"] = (*home)["id"];
        line = Line(*event, data);
      }
    }
    if (!out.empty()) out += '\n';
    out += line.empty() ? std::string(event->line()) : line;
  }
  return out;
}

}  // namespace tovanel
