/*
 * Works out the ids of seeded studies and picks an identity's default study. The results depend on
 * ids, deletion and creation times, not on the order of the list, as long as ids are unique.
 */
#include "state/default_story.h"

#include <unordered_set>

namespace tovanel {

std::string SeededStoryId(std::string_view identity_id, int n) {
  std::string id = "notes-" + std::string(identity_id);
  if (n > 1) id += "-" + std::to_string(n);
  return id;
}

std::string NextSeededStoryId(std::string_view identity_id, const std::vector<const FoldedObject*>& stories) {
  std::unordered_set<std::string> ids;
  for (const FoldedObject* s : stories) ids.insert(TextField(*s, "id"));
  // If notes-x is taken, the next try is notes-x-2; the loop ends because the set is finite.
  int n = 1;
  while (ids.count(SeededStoryId(identity_id, n))) ++n;
  return SeededStoryId(identity_id, n);
}

std::optional<std::string> ChosenStoryId(const FoldedObject* identity) {
  if (!identity || !identity->Get("defaultStoryId").is_text()) return std::nullopt;
  return TextField(*identity, "defaultStoryId");
}

const FoldedObject* DefaultStoryIn(std::string_view identity_id, const std::vector<const FoldedObject*>& stories,
                                   const std::optional<std::string>& chosen,
                                   const std::optional<std::string>& except) {
  const std::string seeded = SeededStoryId(identity_id);
  const FoldedObject* seeded_story = nullptr;
  const FoldedObject* oldest = nullptr;
  for (const FoldedObject* s : stories) {
    if (IsDeleted(*s)) continue;
    std::string id = TextField(*s, "id");
    if (except && id == *except) continue;
    // Deleted and excepted studies were skipped above, so a choice that names one falls through to
    // the seeded or oldest study.
    if (chosen && id == *chosen) return s;
    if (id == seeded && !seeded_story) seeded_story = s;
    // Equal creation times are settled by the smaller id.
    if (!oldest || CreatedAt(*s) < CreatedAt(*oldest) ||
        (CreatedAt(*s) == CreatedAt(*oldest) && id < TextField(*oldest, "id"))) {
      oldest = s;
    }
  }
  return seeded_story ? seeded_story : oldest;
}

}  // namespace tovanel
