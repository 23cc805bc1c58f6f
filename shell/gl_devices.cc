/*
 * Asks EGL for each device's extension string and judges from those strings whether GL is software
 * only. Two results must stay apart: nothing means EGL could not tell, while an empty list means
 * no device and counts as software only.
 */
#include "gl_devices.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <sstream>
#include <string_view>

namespace tovanel::shell {
namespace {

// Compares whole words, since a substring search would also accept a longer extension name that
// contains this one.
bool HasExtension(const std::string& extensions, std::string_view name) {
  std::istringstream words(extensions);
  for (std::string word; words >> word;) {
    if (word == name) return true;
  }
  return false;
}

}  // namespace

bool SoftwareGlOnly(std::span<const std::string> device_extensions) {
  return std::all_of(device_extensions.begin(), device_extensions.end(), [](const std::string& extensions) {
    return HasExtension(extensions, "EGL_MESA_device_software");
  });
}

std::optional<std::vector<std::string>> EglDeviceExtensions() {
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (client == nullptr || !HasExtension(client, "EGL_EXT_device_enumeration")) return std::nullopt;
  auto query_devices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
  auto query_string = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
  if (query_devices == nullptr || query_string == nullptr) return std::nullopt;
  EGLint count = 0;
  if (!query_devices(0, nullptr, &count)) return std::nullopt;
  std::vector<EGLDeviceEXT> devices(static_cast<size_t>(count));
  // This second call fills the array and sets count again, so the loop below goes by the new
  // count, not the array's size.
  if (count > 0 && !query_devices(count, devices.data(), &count)) return std::nullopt;
  std::vector<std::string> extensions;
  for (EGLint i = 0; i < count; ++i) {
    const char* text = query_string(devices[static_cast<size_t>(i)], EGL_EXTENSIONS);
    // A device without a string keeps an empty entry, which makes SoftwareGlOnly answer false.
    extensions.emplace_back(text != nullptr ? text : "");
  }
  return extensions;
}

}  // namespace tovanel::shell
