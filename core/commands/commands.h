#ifndef TOVANEL_COMMANDS_COMMANDS_H_
#define TOVANEL_COMMANDS_COMMANDS_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "queries/queries.h"
#include "state/multi_event_store.h"

namespace tovanel {

// The only writer of the event log. Each command checks its arguments,
// throwing std::invalid_argument with the reader's message and recording
// nothing when a check fails, then records one or more events into the
// identity's log and answers what it recorded. Identities, studies, notes
// and addons are named by id; records (notes, anchors, manifests, shared
// studies) are given as JSON.
class Commands {
 public:
  Commands(MultipleEventStore& state, const Queries& queries) : state_(state), queries_(queries) {}

  // Called after every recorded event with the identity id and the event;
  // sync uses it to hear that there is something new to send.
  std::function<void(const std::string& identity, const Event& event)> on_track;

  Event Track(std::string_view identity, std::string_view collection, std::string object_id,
              std::string_view action, Json data);

  // After the logs are restored: on a device with no identity make one,
  // else file every identity's loose notes, in creation order.
  void AfterRestore();

  // Records identities.create under a new log, the default addon and the
  // default study. `identity` may name the identity; it defaults to
  // "My Account".
  Event AddIdentity(const Json& identity);
  // The default study, seeding "My notes" when the identity needs one.
  Json EnsureDefaultStory(std::string_view identity);
  Event SetDefaultStory(std::string_view identity, std::string_view story_id);
  // Moves the live notes that name no live study into the default study.
  std::vector<Event> FileLooseNotes(std::string_view identity);
  Event InstallAddon(std::string_view identity, const Json& manifest, std::string_view url);
  Event UninstallAddon(std::string_view identity, std::string_view addon_id);
  // `story` holds the name.
  Event AddStory(std::string_view identity, const Json& story);
  Event RenameStory(std::string_view identity, std::string_view story_id, const Json& name);
  // Moves the study's notes to the next default (seeding one when no study
  // is left), then deletes it; answers the stories.delete event.
  Event DeleteStory(std::string_view identity, std::string_view story_id);
  // Adds what is new of a shared study; answers its id.
  std::string ImportSharedStory(std::string_view identity, const Json& shared);
  // `note` holds ref, anchor, body, storyId, and before or after (a note
  // or its id).
  Event AddNote(std::string_view identity, const Json& note);
  Event UpdateNote(std::string_view identity, std::string_view note_id, const Json& body);
  Event DeleteNote(std::string_view identity, std::string_view note_id);
  // `place` holds storyId, and before or after.
  Event MoveNote(std::string_view identity, std::string_view note_id, const Json& place);

 private:
  // Where a note goes among a study's notes: its key, the notes that
  // shared the key of the note it follows (to move up behind it, in their
  // order), and the key that all of them must stay below.
  struct Placement {
    std::string order;
    std::vector<std::string> tied;
    std::optional<std::string> ceiling;
  };
  Placement Place(std::string_view identity, const std::string& story_id, std::string_view note_id,
                  const Json& before, const Json& after) const;
  void MoveTied(std::string_view identity, const std::string& story_id, const Placement& placement);
  EventStore& Log(std::string_view identity) const;
  std::string SeedStory(std::string_view identity);

  MultipleEventStore& state_;
  const Queries& queries_;
};

}  // namespace tovanel

#endif  // TOVANEL_COMMANDS_COMMANDS_H_
