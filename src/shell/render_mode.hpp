#pragma once
#include <string_view>

namespace orvane::shell {

// How the web view draws. With a GPU, WebKit composites with GL and the terminal draws with
// WebGL. Without one (Mesa's software rasteriser) the GL compositing path costs 70-90 ms from a
// DOM change to the screen, against 15-20 ms when WebKit paints on the CPU, and WebGL drawn
// through software GL is slower than the terminal's DOM renderer.
enum class RenderMode { gpu, cpu };

// Pure: the mode for the environment's LIBGL_ALWAYS_SOFTWARE value (null when unset) and
// whether the machine has a GPU render node.
RenderMode choose_render_mode(const char* libgl_always_software, bool has_render_node);

// The mode for this machine (reads the environment and /dev/dri).
RenderMode detect_render_mode();

// This process's mode, detected on the first call: every window draws the same way.
RenderMode render_mode();

// The terminal renderer the page should use in this mode: "webgl" or "dom".
std::string_view terminal_renderer(RenderMode mode);

}  // namespace orvane::shell
