/*
 * Maps each "collection.action" name to the rule that folds such an event, and moves notes out of
 * deleted studies. This has to work in either order: Filed refiles a note created in or moved to a
 * study already deleted, and DeleteStory refiles the notes a study holds when its deletion folds.
 * Both rely on Refile, which picks the new study.
 */
#include "state/runners.h"

#include "state/default_story.h"

namespace tovanel {
namespace {

FoldedObject* Install(EventStore& store, FoldedCollection& addons, const Event& event, const FoldData& data) {
  FoldedObject* addon = UpdateRule(store, addons, event, data);
  if (addon) {
    addon->Set("installedAt", data.time);
    // Installing again clears the mark an earlier uninstall left.
    addon->Erase("uninstalledAt");
  }
  return addon;
}

// The addon stays in the collection and is only marked with the time; the event's other data is
// not applied.
FoldedObject* Uninstall(EventStore& store, FoldedCollection& addons, const Event& event, const FoldData& data) {
  FoldedObject* addon = addons.Find(event.object_id());
  if (!addon) {
    store.device().Diagnose("Object not found for event: " + Dump(ToJson(event)));
    return nullptr;
  }
  addon->Set("uninstalledAt", data.time);
  return addon;
}

template <Runner Inner>
FoldedObject* Filed(EventStore& store, FoldedCollection& notes, const Event& event, const FoldData& data) {
  FoldedObject* note = Inner(store, notes, event, data);
  // Runs after the inner rule, so that Refile sees the study the event has just given the note.
  if (note) Refile(store, *note);
  return note;
}

FoldedObject* DeleteStory(EventStore& store, FoldedCollection& stories, const Event& event, const FoldData& data) {
  // Must come first: Refile leaves a note alone unless its study already counts as deleted.
  FoldedObject* story = DeleteRule(store, stories, event, data);
  FoldedCollection* notes = store.GetCollection("notes");
  if (!notes) return story;
  for (FoldedObject& note : notes->objects) {
    if (note.Get("storyId").PlainText() == event.object_id()) Refile(store, note);
  }
  return story;
}

}  // namespace

void Refile(EventStore& store, FoldedObject& note) {
  // Ids are written without escapes: a study named otherwise is in no log.
  std::optional<std::string_view> story_id = note.Get("storyId").PlainText();
  if (!story_id || story_id->empty()) return;
  const FoldedObject* story = store.FindByIdWithDeleted("stories", *story_id);
  // A study not in the log yet is not a deleted one: notes of the same
  // millisecond fold before their study.
  if (!story || !IsDeleted(*story)) return;
  // The choice is read from this identity's own record, kept under the log's id.
  std::optional<std::string> chosen = ChosenStoryId(store.FindByIdWithDeleted("identities", store.db_id()));
  const FoldedObject* home = DefaultStoryIn(store.db_id(), store.FindAllWithDeleted("stories"), chosen);
  if (home) {
    note.Set("storyId", home->Get("id").written());
  } else {
    // With no study to go to, the note is left without one rather than naming a deleted one.
    note.Erase("storyId");
  }
}

const RunnerTable& Runners() {
  // Built on the first call and kept until the program ends, so stores may hold a reference to it.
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
