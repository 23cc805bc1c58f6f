#include "state/runners.h"

#include "state/default_story.h"

namespace tovanel {
namespace {

Json* Install(EventStore& store, FoldedCollection& addons, const Event& event, Json& data) {
  Json* addon = UpdateRule(store, addons, event, data);
  if (addon) {
    (*addon)["installedAt"] = event.time();
    addon->erase("uninstalledAt");
  }
  return addon;
}

Json* Uninstall(EventStore& store, FoldedCollection& addons, const Event& event, Json&) {
  Json* addon = addons.Find(event.object_id());
  if (!addon) {
    store.device().Diagnose("Object not found for event: " + Dump(ToJson(event)));
    return nullptr;
  }
  (*addon)["uninstalledAt"] = event.time();
  return addon;
}

template <Runner Inner>
Json* Filed(EventStore& store, FoldedCollection& notes, const Event& event, Json& data) {
  Json* note = Inner(store, notes, event, data);
  if (note) Refile(store, *note);
  return note;
}

Json* DeleteStory(EventStore& store, FoldedCollection& stories, const Event& event, Json& data) {
  Json* story = DeleteRule(store, stories, event, data);
  FoldedCollection* notes = store.GetCollection("notes");
  if (!notes) return story;
  for (Json& note : notes->objects) {
    const Json& story_id = Field(note, "storyId");
    if (story_id.is_string() && story_id.get_ref<const std::string&>() == event.object_id()) Refile(store, note);
  }
  return story;
}

}  // namespace

void Refile(EventStore& store, Json& note) {
  const Json& story_id = Field(note, "storyId");
  if (!story_id.is_string() || story_id.get_ref<const std::string&>().empty()) return;
  const Json* story = store.FindByIdWithDeleted("stories", story_id.get_ref<const std::string&>());
  // A study not in the log yet is not a deleted one: notes of the same
  // millisecond fold before their study.
  if (!story || !IsDeleted(*story)) return;
  const Json* identity = store.FindByIdWithDeleted("identities", store.db_id());
  std::optional<std::string> chosen;
  if (identity && Field(*identity, "defaultStoryId").is_string()) chosen = TextField(*identity, "defaultStoryId");
  const Json* home = DefaultStoryIn(store.db_id(), store.FindAllWithDeleted("stories"), chosen);
  if (home) {
    note["storyId"] = TextField(*home, "id");
  } else {
    note.erase("storyId");
  }
}

const RunnerTable& Runners() {
  static const RunnerTable table = {
      {"addons.install", Install},
      {"addons.uninstall", Uninstall},
      {"identities.create", CreateRule},
      {"identities.update", UpdateRule},
      {"identities.delete", DeleteRule},
      {"stories.create", CreateRule},
      {"stories.rename", UpdateRule},
      {"stories.delete", DeleteStory},
      {"notes.create", Filed<CreateRule>},
      {"notes.update", UpdateRule},
      {"notes.move", Filed<UpdateRule>},
      {"notes.delete", DeleteRule},
  };
  return table;
}

}  // namespace tovanel
