#include "shell/render_mode.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace orvane::shell {

RenderMode choose_render_mode(const char* libgl_always_software, bool has_render_node) {
  const std::string_view forced = libgl_always_software ? libgl_always_software : "";
  if (!forced.empty() && forced != "0" && forced != "false") return RenderMode::cpu;
  return has_render_node ? RenderMode::gpu : RenderMode::cpu;
}

namespace {

bool has_render_node() {
  std::error_code ec;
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

}  // namespace orvane::shell
