#ifndef TOVANEL_QUERIES_QUERIES_H_
#define TOVANEL_QUERIES_QUERIES_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/multi_event_store.h"

namespace tovanel {

// Every read of the folded state. Queries compute afresh on each call and
// answer the folded objects themselves, which callers never change. An
// identity not held answers empty.
//
// Names compare by the reader's locale, which only the page knows: the
// answers that the page orders by name (installed addons, studies) come
// here in creation order, and the page sorts them, stably.
class Queries {
 public:
  explicit Queries(const MultipleEventStore& state) : state_(state) {}

  // Every live identity of every log, by creation time.
  std::vector<const FoldedObject*> AllIdentities() const;
  // Live addons with no uninstalledAt, of `type` when given.
  std::vector<const FoldedObject*> InstalledAddons(std::string_view identity,
                                                   const std::optional<std::string>& type = std::nullopt) const;
  const FoldedObject* FindAddon(std::string_view identity, std::string_view addon_id) const;
  bool IsInstalled(std::string_view identity, std::string_view addon_id) const;
  std::vector<const FoldedObject*> AllStories(std::string_view identity) const;
  const FoldedObject* FindStory(std::string_view identity, std::string_view story_id) const;
  const FoldedObject* FindNote(std::string_view identity, std::string_view note_id) const;
  // Live notes whose ref lies in `chapter` ("john.1"), by verse, then where
  // in the verse the anchor starts, then createdAt, then id.
  std::vector<const FoldedObject*> NotesForChapter(std::string_view identity, std::string_view chapter) const;
  // The chosen study while it is live, else the seeded one, else the
  // oldest; nothing while the identity has no study.
  const FoldedObject* DefaultStory(std::string_view identity) const;
  // The study that would be the default were `story_id` gone: where that
  // study's notes move when it is deleted. Nothing when no other is left.
  const FoldedObject* DefaultStoryWithout(std::string_view identity, std::string_view story_id) const;
  // Live notes at home in the study (the default study for an empty id),
  // by order key, then id. A note naming no live study is at home in the
  // default study.
  std::vector<const FoldedObject*> NotesForStory(std::string_view identity, std::string_view story_id) const;
  // The study as another reader gets it: id, name and notes (id, ref,
  // body, order and anchor when there is one); null when not a live study.
  Json StoryToShare(std::string_view identity, std::string_view story_id) const;
  // The whole log as raw log text, in fold order.
  std::string EventsToFile(std::string_view identity) const;
  // The studies and notes of `from` as raw log text for `into` to merge.
  // An untouched seeded study of `from` stays behind and its notes name
  // `into`'s default study instead; keys never change.
  std::string EventsToCarry(std::string_view from, std::string_view into) const;

 private:
  const MultipleEventStore& state_;
};

// Order keys by character codes, then ids; the same on every device. A
// note with no order key (from an older build) sorts first.
bool SortsByOrder(const FoldedObject& a, const FoldedObject& b);

}  // namespace tovanel

#endif  // TOVANEL_QUERIES_QUERIES_H_
