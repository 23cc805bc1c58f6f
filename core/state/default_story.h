#ifndef TOVANEL_STATE_DEFAULT_STORY_H_
#define TOVANEL_STATE_DEFAULT_STORY_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/folded_object.h"

namespace tovanel {

// Which study of an identity is its default: the one a note lands in when
// nothing else is chosen. The fold, the commands and the queries all ask
// here, so every device holding a log names the same study. The default is
// decided by id, never by name.

// The name a seeded study is given.
inline constexpr std::string_view kSeededStoryName = "My notes";

// The n-th seeded id of an identity (n from 1): "notes-<id>" for 1, then
// "notes-<id>-<n>". Seeded ids derive from the identity, so two devices
// folding one log seed one study between them.
std::string SeededStoryId(std::string_view identity_id, int n = 1);

// The first seeded id that no study in `stories` (deleted ones included)
// has. A deleted seeded study is never brought back; its replacement takes
// the next id, which every device counts out the same way.
std::string NextSeededStoryId(std::string_view identity_id, const std::vector<const FoldedObject*>& stories);

// The study an identity chose as its default, when it chose one.
std::optional<std::string> ChosenStoryId(const FoldedObject* identity);

// The default among `stories` (all of the identity's, deleted included):
// the live study `chosen`, else the live first seeded study, else the
// oldest live study (by createdAt, then id), else none. `except` is left
// out of the live ones.
const FoldedObject* DefaultStoryIn(std::string_view identity_id, const std::vector<const FoldedObject*>& stories,
                                   const std::optional<std::string>& chosen,
                                   const std::optional<std::string>& except = std::nullopt);

}  // namespace tovanel

#endif  // TOVANEL_STATE_DEFAULT_STORY_H_
