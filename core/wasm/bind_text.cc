// Text helpers for the page.
#include <emscripten/bind.h>

#include <string>

#include "state/version.h"
#include "text/utf16.h"

namespace {

// Returned by value, so embind gives JavaScript a string of its own.
std::string EventVersion() { return std::string(tovanel::kEventVersion); }

std::size_t Utf16Length(const std::string& utf8) { return tovanel::Utf16Length(utf8); }

}  // namespace

// The page calls the quoted names, so renaming a C++ function leaves it working.
EMSCRIPTEN_BINDINGS(tovanel_text) {
  emscripten::function("eventVersion", &EventVersion);
  emscripten::function("utf16Length", &Utf16Length);
}
