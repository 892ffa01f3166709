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

// Whether the window can be drawn translucent, and if not, why. Painting on the CPU, the engine
// lays each changed area over the old pixels, so a translucent page leaves ghosts; without a
// compositing manager the X server shows a translucent window's pixels as if they were opaque.
enum class Translucency { available, no_gpu, no_compositor };

// Pure: whether the engine composites, in this mode and with the environment's
// WEBKIT_DISABLE_COMPOSITING_MODE value (null when unset; the engine paints on the CPU when set
// to anything but "0").
bool engine_composites(RenderMode mode, const char* disable_compositing_mode);

// Pure: translucency needs the composited engine and a compositing window manager.
Translucency choose_translucency(bool engine_composited, bool screen_composited);

// The page's name for it: "available", "no-gpu" or "no-compositor".
std::string_view translucency_name(Translucency translucency);

}  // namespace orvane::shell
