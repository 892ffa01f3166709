/*
 * Works out the Windows build number, the ssh client path and the computer name from an
 * environment and a machine passed in by the caller. The build number flows from the output of
 * `ver` through bracket and dot splitting to a strict number parser, and a failure at any stage
 * surfaces as an empty optional that becomes the fallback. The other two lookups end in a fixed
 * name, so no function here reports an error.
 */
#include "lib/app_info/windows_facts.hpp"

#include <charconv>
#include <optional>
#include <string_view>

#include "lib/text/encoding.hpp"
#include "lib/windows/paths.hpp"

namespace orvane::app_info {

namespace {

std::optional<std::uint32_t> parse_u32(std::string_view s) {
  // from_chars does not accept a leading plus, so one is removed here: "+26100" gives 26100. A
  // lone "+" leaves nothing and fails the next check.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The end check refuses trailing characters such as "22x31", where parsing stops after 22.
  // Values above 4294967295 set ec instead.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::optional<std::uint32_t> build_from_text(std::string_view text) {
  size_t open = text.find('[');
  if (open == std::string_view::npos) return std::nullopt;
  size_t close = text.find(']', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view inside = text.substr(open + 1, close - open - 1);
  // Each round drops one piece: "Version 10.0.22631.4317" becomes "0.22631.4317", then
  // "22631.4317".
  for (int skip = 0; skip < 2; ++skip) {
    size_t dot = inside.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    inside.remove_prefix(dot + 1);
  }
  // Without a further dot, find gives npos and substr takes the whole rest, so a three-piece
  // version works too.
  return parse_u32(inside.substr(0, inside.find('.')));
}

}  // namespace

std::uint32_t parse_windows_build(std::span<const std::uint8_t> ver_output) {
  std::string text =
      text::utf8_lossy(std::string_view(reinterpret_cast<const char*>(ver_output.data()), ver_output.size()));
  return build_from_text(text).value_or(kFallbackWindowsBuild);
}

std::uint32_t windows_build(const windows::Machine& machine) {
  auto output = machine.run_hidden("cmd.exe", {"/d", "/c", "ver"});
  if (!output) return kFallbackWindowsBuild;
  return parse_windows_build(output->stdout_bytes);
}

std::string windows_ssh_path(const Environment& env, const windows::Machine& machine) {
  std::string root = env.get("SystemRoot").value_or("C:\\Windows");
  std::string system_client = windows::join(root, "System32\\OpenSSH\\ssh.exe");
  // The system client is tested before PATH, so an ssh.exe in a PATH folder cannot replace it.
  if (machine.is_file(system_client)) return system_client;
  for (const auto& folder : windows::split_path_list(env.get("PATH").value_or(""))) {
    std::string candidate = windows::join(folder, "ssh.exe");
    if (machine.is_file(candidate)) return candidate;
  }
  return "ssh.exe";
}

std::string windows_computer_name(const Environment& env) {
  auto name = env.get("COMPUTERNAME");
  return name && !name->empty() ? *name : kFallbackComputerName;
}

}  // namespace orvane::app_info
