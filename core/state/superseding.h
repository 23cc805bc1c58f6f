#ifndef TOVANEL_STATE_SUPERSEDING_H_
#define TOVANEL_STATE_SUPERSEDING_H_

#include <string_view>

namespace tovanel {

// Whether only the latest `<collection>.<action>` on an object means
// anything: each of these carries the whole of what it sets (a name, a
// body, a position, an addon record) or only a moment, so a log keeps the
// newest per object and drops the rest. Install and uninstall supersede
// separately; the fold, in time order, still replays them right.
bool IsSuperseding(std::string_view collection, std::string_view action);

}  // namespace tovanel

#endif  // TOVANEL_STATE_SUPERSEDING_H_
