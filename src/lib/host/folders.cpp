/*
 * Picks the user's folders from environment variables, falling back to the passwd home and then to
 * fixed paths. Functions given an Environment can run on fakes; profile_folder and data_dir supply
 * the real environment and passwd entry. Paths are only computed: no folder is created or checked.
 */
#include "lib/host/folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace orvane {

namespace {
bool usable(const std::optional<std::string>& v) { return v && !v->empty(); }
}  // namespace

std::filesystem::path temp_folder(const Environment& env) {
  auto tmp = env.get("TMPDIR");
  return usable(tmp) ? std::filesystem::path(*tmp) : std::filesystem::path("/tmp");
}

std::filesystem::path runtime_folder(const Environment& env) {
  if (auto runtime = env.get("XDG_RUNTIME_DIR"); usable(runtime) && (*runtime)[0] == '/')
    return std::filesystem::path(*runtime) / "orvane";
  // The temporary folder may be shared, so the effective user id keeps users apart: with neither
  // variable set, user 1000 gets /tmp/orvane-1000.
  return temp_folder(env) / ("orvane-" + std::to_string(::geteuid()));
}

std::filesystem::path resolve_data_dir(const Environment& env, const std::optional<std::string>& home) {
  if (auto explicit_dir = env.get("ORVANE_DATA_DIR")) return std::filesystem::path(*explicit_dir);
  // XDG: a relative XDG_CONFIG_HOME is invalid and ignored.
  if (auto xdg = env.get("XDG_CONFIG_HOME"); usable(xdg) && (*xdg)[0] == '/')
    return std::filesystem::path(*xdg) / "Orvane";
  if (usable(home)) return std::filesystem::path(*home) / ".config" / "Orvane";
  return temp_folder(env) / "Orvane";
}

std::optional<std::string> passwd_home() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it knows no limit, hence the fallback size; an entry too big for the
  // buffer makes getpwuid_r fail, which yields nullopt.
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* result = nullptr;
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &result) != 0 || !result || !pw.pw_dir || !*pw.pw_dir)
    return std::nullopt;
  // pw_dir points into buf, so the text must be copied before returning.
  return std::string(pw.pw_dir);
}

std::filesystem::path resolve_profile_folder(const Environment& env, const std::optional<std::string>& pw_home) {
  if (auto home = env.get("HOME"); usable(home)) return *home;
  if (usable(pw_home)) return *pw_home;
  return "/";
}

std::filesystem::path profile_folder() { return resolve_profile_folder(process_environment(), passwd_home()); }

std::filesystem::path data_dir() {
  const auto& env = process_environment();
  auto home = env.get("HOME");
  return resolve_data_dir(env, usable(home) ? home : passwd_home());
}

}  // namespace orvane
