#include "gl_devices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovanel::shell {
namespace {

constexpr const char* kLlvmpipe = "EGL_MESA_device_software EGL_EXT_device_drm_render_node";
constexpr const char* kGpu = "EGL_EXT_device_drm EGL_EXT_device_drm_render_node";

TEST(GlDevicesTest, SoftwareOnlyWhenNoDeviceIsAGpu) {
  const struct {
    std::vector<std::string> devices;
    bool software_only;
  } cases[] = {
      {{}, true},                         // no device at all: nothing to accelerate with
      {{kLlvmpipe}, true},                // Mesa's software renderer alone (a headless server)
      {{kLlvmpipe, kLlvmpipe}, true},     //
      {{kLlvmpipe, kGpu}, false},         // Mesa lists its software device beside the GPU
      {{kGpu}, false},                    //
      {{""}, false},                      // a device that says nothing of itself may be a GPU
      {{"EGL_MESA_device_softwarex EGL_EXT_device_drm"}, false},  // whole names only
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SoftwareGlOnly(c.devices), c.software_only) << testing::PrintToString(c.devices);
  }
}

}  // namespace
}  // namespace tovanel::shell
