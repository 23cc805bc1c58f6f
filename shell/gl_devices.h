#ifndef TOVANEL_SHELL_GL_DEVICES_H_
#define TOVANEL_SHELL_GL_DEVICES_H_

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovanel::shell {

// Whether the machine's GL is software only: no device, or every device
// a software renderer. Each entry is one EGL device's extension string;
// Mesa marks its software renderers (llvmpipe, softpipe) with
// EGL_MESA_device_software, and a GPU's device never carries it.
//
// A web view compositing on software GL spends its first frames compiling
// shaders on the CPU, beside the page's own start-up, so the platform
// renders without GL there.
bool SoftwareGlOnly(std::span<const std::string> device_extensions);

// The extension string of every EGL device, or nothing when EGL cannot
// tell (no EGL, or no device enumeration), which leaves the choice to the
// web view.
std::optional<std::vector<std::string>> EglDeviceExtensions();

}  // namespace tovanel::shell

#endif  // TOVANEL_SHELL_GL_DEVICES_H_
