#ifndef TOVANEL_QUERIES_ADDON_H_
#define TOVANEL_QUERIES_ADDON_H_

#include <string>
#include <string_view>

#include "state/json.h"

namespace tovanel {

// What the log keeps of an addon manifest: its id, and the data url (the
// address as given), type, name, abbr and version (always text).
struct InstallRecord {
  std::string id;
  Json data;
};

// Whether a manifest read from `url` may be recorded as an installed
// addon. Checks the id, the type (translation, lexicon or strongs), the
// name and abbreviation, the version and the address, in that order, and
// throws std::invalid_argument with the reader's message for the first
// that fails. An address passes when it is https (to a host) or relative
// to this site without climbing out of it.
InstallRecord Installable(const Json& manifest, std::string_view url);

}  // namespace tovanel

#endif  // TOVANEL_QUERIES_ADDON_H_
