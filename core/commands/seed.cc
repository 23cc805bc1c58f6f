/*
 * Keeps one read-only default addon, built on the first call and shared by later ones.
 */
#include "commands/seed.h"

namespace tovanel {

const DefaultAddon& GetDefaultAddon() {
  static const DefaultAddon addon{
      Json{{"id", "kjv"}, {"type", "translation"}, {"name", "King James Version"}, {"abbr", "KJV"}, {"version", "1"}},
      "bible/kjv/addon.json"};
  return addon;
}

}  // namespace tovanel
