// The choice of Qt Quick's render loop: when it is the program's to make, and which renderers are Mesa's
// software rasterizers.

#include <gtest/gtest.h>

#include "render_loop.h"

namespace {

using yorv::app::RenderSetup;

// An explicit loop, even "basic", takes the choice away; otherwise the Quick backend, RHI backend
// and platform must each still lead to OpenGL.
TEST(RenderLoop, OursToChooseOnlyWhenQtQuickDrawsThroughOpenGlWithNoLoopAskedFor) {
  struct Case {
    RenderSetup setup;
    bool ours;
  };
  // Setup fields run loop, Quick backend, RHI backend, platform. Each row expecting false differs
  // from the first row in one field, so a failure points at a single condition.
  const Case cases[] = {
      {{"", "", "", "xcb"}, true},
      {{"", "", "", "wayland"}, true},
      {{"", "rhi", "opengl", "xcb"}, true},
      {{"", "", "gl", "xcb"}, true},
      {{"", "", "no such backend", "xcb"}, true}, // Qt Quick falls back to its default
      {{"threaded", "", "", "xcb"}, false},
      {{"basic", "", "", "xcb"}, false},
      {{"", "software", "", "xcb"}, false},
      {{"", "softwarecontext", "", "xcb"}, false},
      {{"", "", "vulkan", "xcb"}, false},
      {{"", "", "null", "xcb"}, false},
      {{"", "", "", "offscreen"}, false},
  };
  for (const auto &c : cases) {
    // The expectation prints only two booleans, so the trace has to identify the row.
    SCOPED_TRACE("loop '" + c.setup.render_loop + "', backend '" + c.setup.quick_backend + "', rhi '" +
                 c.setup.rhi_backend + "', platform " + c.setup.platform);
    EXPECT_EQ(yorv::app::render_loop_ours_to_choose(c.setup), c.ours);
  }
}

TEST(RenderLoop, SoftwareRasterizersAreKnownByTheirRendererText) {
  struct Case {
    const char *renderer;
    bool software;
  };
  // The AMD row contains "LLVM 15.0.6" just as the llvmpipe row does, and the Intel row contains
  // "Mesa", so neither word alone may count as software. Empty text counts as not software.
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Mesa swrast", true},
      {"Software Rasterizer", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
      {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
      {"virgl", false},
      {"", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(yorv::app::software_rasterizer(c.renderer), c.software) << c.renderer;
}

} // namespace
