#ifndef TOVANEL_STATE_VERSION_H_
#define TOVANEL_STATE_VERSION_H_

#include <string_view>

namespace tovanel {

// The version tag written into every event key this build records. Events
// of another version are kept and carried but never folded.
inline constexpr std::string_view kEventVersion = "v1";

}  // namespace tovanel

#endif  // TOVANEL_STATE_VERSION_H_
