/*
 * Checks the mode choice for pairs of environment value and render node, then the renderer name
 * for each mode, without reading the real machine.
 */
#include "shell/render_mode.hpp"

#include <gtest/gtest.h>

namespace orvane::shell {
namespace {

TEST(RenderMode, SoftwareGlOrNoGpuDrawsOnTheCpu) {
  struct Case {
    const char* libgl_always_software;
    bool render_node;
    RenderMode want;
  };
  // "0" and the empty string behave like an unset variable, so the render node decides; "false"
  // without a node still gives cpu.
  const Case cases[] = {
      {nullptr, true, RenderMode::gpu},  {nullptr, false, RenderMode::cpu}, {"1", true, RenderMode::cpu},
      {"true", true, RenderMode::cpu},   {"0", true, RenderMode::gpu},      {"", true, RenderMode::gpu},
      {"false", false, RenderMode::cpu},
  };
  for (const auto& c : cases) {
    // The null case is printed as "(unset)", because streaming a null char pointer is not allowed.
    EXPECT_EQ(choose_render_mode(c.libgl_always_software, c.render_node), c.want)
        << (c.libgl_always_software ? c.libgl_always_software : "(unset)") << " render node " << c.render_node;
  }
}

TEST(RenderMode, TerminalRendererFollowsTheMode) {
  EXPECT_EQ(terminal_renderer(RenderMode::gpu), "webgl");
  EXPECT_EQ(terminal_renderer(RenderMode::cpu), "dom");
}

}  // namespace
}  // namespace orvane::shell
