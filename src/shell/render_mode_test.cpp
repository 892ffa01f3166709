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

TEST(RenderMode, TheEngineCompositesOnlyWithTheGpuUnlessToldNotTo) {
  struct Case {
    RenderMode mode;
    const char* disable_compositing_mode;
    bool want;
  };
  const Case cases[] = {
      {RenderMode::gpu, nullptr, true}, {RenderMode::gpu, "0", true},      {RenderMode::gpu, "1", false},
      {RenderMode::gpu, "", false},     {RenderMode::cpu, nullptr, false}, {RenderMode::cpu, "0", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(engine_composites(c.mode, c.disable_compositing_mode), c.want)
        << "gpu " << (c.mode == RenderMode::gpu) << " variable "
        << (c.disable_compositing_mode ? c.disable_compositing_mode : "(unset)");
  }
}

TEST(RenderMode, TranslucencyNeedsTheCompositingEngineAndACompositor) {
  struct Case {
    bool engine_composited;
    bool screen_composited;
    std::string_view want;
  };
  const Case cases[] = {
      {true, true, "available"},
      {true, false, "no-compositor"},
      {false, true, "no-gpu"},
      {false, false, "no-gpu"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(translucency_name(choose_translucency(c.engine_composited, c.screen_composited)), c.want)
        << "engine " << c.engine_composited << " screen " << c.screen_composited;
  }
}

}  // namespace
}  // namespace orvane::shell
