#include "state/default_story.h"

#include <unordered_set>

namespace tovanel {

std::string SeededStoryId(std::string_view identity_id, int n) {
  std::string id = "notes-" + std::string(identity_id);
  if (n > 1) id += "-" + std::to_string(n);
  return id;
}

std::string NextSeededStoryId(std::string_view identity_id, const std::vector<const Json*>& stories) {
  std::unordered_set<std::string> ids;
  for (const Json* s : stories) ids.insert(TextField(*s, "id"));
  int n = 1;
  while (ids.count(SeededStoryId(identity_id, n))) ++n;
  return SeededStoryId(identity_id, n);
}

bool IsDeleted(const Json& object) { return Truthy(Field(object, "_deleted")); }

double CreatedAt(const Json& object) {
  const Json& c = Field(object, "createdAt");
  return c.is_number() ? c.get<double>() : 0;
}

const Json* DefaultStoryIn(std::string_view identity_id, const std::vector<const Json*>& stories,
                           const std::optional<std::string>& chosen,
                           const std::optional<std::string>& except) {
  const std::string seeded = SeededStoryId(identity_id);
  const Json* seeded_story = nullptr;
  const Json* oldest = nullptr;
  for (const Json* s : stories) {
    if (IsDeleted(*s)) continue;
    std::string id = TextField(*s, "id");
    if (except && id == *except) continue;
    if (chosen && id == *chosen) return s;
    if (id == seeded && !seeded_story) seeded_story = s;
    if (!oldest || CreatedAt(*s) < CreatedAt(*oldest) ||
        (CreatedAt(*s) == CreatedAt(*oldest) && id < TextField(*oldest, "id"))) {
      oldest = s;
    }
  }
  return seeded_story ? seeded_story : oldest;
}

}  // namespace tovanel
