#include "shell/render_mode.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace orvane::shell {

RenderMode choose_render_mode(const char* libgl_always_software, bool has_render_node) {
  const std::string_view forced = libgl_always_software ? libgl_always_software : "";
  // Any other value forces the CPU, even with a render node: "1" does, and so does "False", as the
  // comparison is case-sensitive.
  if (!forced.empty() && forced != "0" && forced != "false") return RenderMode::cpu;
  return has_render_node ? RenderMode::gpu : RenderMode::cpu;
}

namespace {

bool has_render_node() {
  std::error_code ec;
  // If the folder cannot be opened, the error code leaves the range empty and the answer is false.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace

RenderMode detect_render_mode() { return choose_render_mode(std::getenv("LIBGL_ALWAYS_SOFTWARE"), has_render_node()); }

RenderMode render_mode() {
  static const RenderMode mode = detect_render_mode();
  return mode;
}

std::string_view terminal_renderer(RenderMode mode) { return mode == RenderMode::gpu ? "webgl" : "dom"; }

bool engine_composites(RenderMode mode, const char* disable_compositing_mode) {
  const std::string_view disabled = disable_compositing_mode ? disable_compositing_mode : "";
  return mode == RenderMode::gpu && (disable_compositing_mode == nullptr || disabled == "0");
}

Translucency choose_translucency(bool engine_composited, bool screen_composited) {
  if (!engine_composited) return Translucency::no_gpu;
  return screen_composited ? Translucency::available : Translucency::no_compositor;
}

std::string_view translucency_name(Translucency translucency) {
  switch (translucency) {
    case Translucency::available: return "available";
    case Translucency::no_gpu: return "no-gpu";
    case Translucency::no_compositor: return "no-compositor";
  }
  return "no-gpu";
}

}  // namespace orvane::shell
