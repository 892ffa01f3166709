#include "main/host_app.hpp"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "lib/bridge/json.hpp"
#include "lib/build_info.hpp"
#include "lib/files/read_file.hpp"
#include "lib/host/folders.hpp"
#include "lib/settings/settings_file.hpp"
#include "lib/version.hpp"
#include "main/host_state.hpp"
#include "shell/application.hpp"
#include "shell/single_instance.hpp"
#include "shell/window_state.hpp"

namespace orvane::app {

namespace {

std::string handover_request(int argc, char** argv) {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return shell::handover_request(std::vector<std::string>(argv + 1, argv + argc), ec ? "" : cwd.string());
}

}  // namespace

int run_host_application(int argc, char** argv) {
  record_version(build::kPackageVersion);

  // A second start hands over to the running instance before any window exists.
  UniqueFd listener;
  auto claim = shell::claim_instance(shell::instance_socket_path(), handover_request(argc, argv));
  if (claim && !claim->primary) return 0;
  if (claim)
    listener = std::move(claim->listener);
  else
    std::fprintf(stderr, "Orvane: running without single-instance hand-over: %s\n", claim.error().c_str());

  auto app = shell::Application::create(argc, argv, std::move(listener));
  if (!app) {
    std::fprintf(stderr, "error while building Orvane: %s\n", app.error().c_str());
    return 1;
  }
  shell::Application& shell = **app;

  std::optional<std::filesystem::path> relaunch;
  int status = 0;
  {
    // Host state, in start-up order; each registers its commands on the bridge.
    HostState state(shell);
    shell.set_page_ended_hook([&state](const std::string& label) { state.page_ended(label); });
    shell.set_exit_hook([&state] { state.application_exit(); });
    auto settings_text = files::read_file(settings::settings_path(data_dir()));
    shell.set_restore_session(
        shell::session_restore_enabled(settings_text && *settings_text ? **settings_text : std::string()));
    status = shell.run();
    relaunch = state.relaunch();
  }
  if (!relaunch) return status;
  // The program starts again in this process: the windows, their sessions and the instance
  // socket are gone first, so the new program is the primary instance and restores the session.
  app->reset();
  ::execv(relaunch->c_str(), argv);
  std::perror("Orvane couldn't start again");
  return 1;
}

}  // namespace orvane::app
