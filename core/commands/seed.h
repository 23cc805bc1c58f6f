#ifndef TOVANEL_COMMANDS_SEED_H_
#define TOVANEL_COMMANDS_SEED_H_

#include "state/json.h"

namespace tovanel {

// The addon a new identity starts with: the King James Version from this
// site. It is installed by an ordinary addons.install event, so removing
// it is remembered and other devices hear of both.
struct DefaultAddon {
  Json manifest;
  const char* url;
};
const DefaultAddon& GetDefaultAddon();

}  // namespace tovanel

#endif  // TOVANEL_COMMANDS_SEED_H_
