#ifndef TOVANEL_STATE_VERSION_H_
#define TOVANEL_STATE_VERSION_H_

#include <string_view>

namespace tovanel {

// The version tag written into every event key this build records. The
// runner table folds events of every version alike; the tag is there so
// that a later build can upcast older events while they replay.
inline constexpr std::string_view kEventVersion = "v1";

}  // namespace tovanel

#endif  // TOVANEL_STATE_VERSION_H_
