/*
 * Matches names exactly; a pair not listed here, such as notes `create` or any identities action,
 * is not superseding.
 */
#include "state/superseding.h"

namespace tovanel {

bool IsSuperseding(std::string_view collection, std::string_view action) {
  if (collection == "stories") return action == "rename";
  if (collection == "notes") return action == "update" || action == "move";
  if (collection == "addons") return action == "install" || action == "uninstall";
  return false;
}

}  // namespace tovanel
