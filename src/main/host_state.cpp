#include "main/host_state.hpp"

#include <gtk/gtk.h>
#include <sys/utsname.h>

#include <future>

#include "ai/ai_commands.hpp"
#include "cloud/cloud_commands.hpp"
#include "cloud/cloud_options.hpp"
#include "credentials/credential_commands.hpp"
#include "credentials/secret_service_backend.hpp"
#include "lib/app_info/app_info.hpp"
#include "lib/host/environment.hpp"
#include "lib/host_commands/host_commands.hpp"
#include "lib/version.hpp"
#include "profiles/profile_commands.hpp"
#include "pty/pty_backend.hpp"
#include "pty/pty_commands.hpp"
#include "shell/application.hpp"
#include "shell/session_lock.hpp"
#include "shell/ui_thread.hpp"
#include "ssh/launch_command.hpp"
#include "update/update_commands.hpp"
#include "update/update_settings.hpp"
#include "vault/vault_commands.hpp"

namespace orvane::app {

namespace {

// The running program, its version and machine, and the feed it updates from. The path is read
// now: once an update has replaced the file, /proc/self/exe names a deleted one.
std::filesystem::path running_program() {
  std::error_code ec;
  auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : program;
}

update::UpdaterConfig updater_config(const std::filesystem::path& program) {
  auto settings = update::update_settings(process_environment());
  struct utsname machine {};
  std::string arch = ::uname(&machine) == 0 ? machine.machine : "x86_64";
  return update::UpdaterConfig{std::move(settings.base_url),
                               std::move(settings.public_key),
                               std::string(program_version()),
                               std::move(arch),
                               program,
                               !program.empty() && app_info::updates_itself(program.string())};
}

// Opens a URL in the default browser from any thread: the shell does it on the UI thread.
cloudsync::BrowserOpener browser_opener(shell::Application& shell) {
  return [&shell](const std::string& url) -> std::expected<void, std::string> {
    auto opened = std::make_shared<std::promise<std::expected<void, std::string>>>();
    auto result = opened->get_future();
    shell::post_to_ui([&shell, url, opened] { opened->set_value(shell.open_with_system(url)); });
    if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
      return std::unexpected(std::string("the desktop did not answer"));
    return result.get();
  };
}

cloudsync::CloudSyncOptions cloud_options() {
  auto options = cloudsync::cloud_sync_options(process_environment());
  // No checks for changes while the screen is locked: nobody is there to see them.
  options.session_locked = [] { return shell::desktop_session_locked(); };
  return options;
}

}  // namespace

HostState::HostState(shell::Application& shell)
    : secret_backend_(credentials::make_secret_service_backend()),
      credentials_(*secret_backend_),
      vault_keys_(credentials_),
      vault_(vault_keys_),
      cloud_(vault_, credentials_, shell, browser_opener(shell), cloud_options()),
      ai_(credentials_),
      program_(running_program()),
      updater_(updater_config(program_)) {
  shell.set_pty_kind(std::string(pty::pty_kind()));
  auto& registry = shell.registry();
  pty::register_pty_commands(registry, pty_);
  register_profile_commands(registry);
  register_host_commands(registry, shell, shell);
  credentials::register_credential_commands(registry, credentials_);
  vault::register_vault_commands(registry, vault_, shell, credentials_);
  ssh::register_ssh_commands(registry, vault_, credentials_, shell);
  ai::register_ai_commands(registry, ai_);
  cloudsync::register_cloud_commands(registry, cloud_);
  vault_.set_sync_hook([this] { cloud_.schedule_push(); });
  cloud_.start();
  // Relaunching ends the event loop as the last window closing would (the session and window
  // states stay as saved); run_host_application then starts the program again.
  update::register_update_commands(registry, updater_, [this]() -> std::expected<void, std::string> {
    if (program_.empty()) return std::unexpected(std::string("Orvane can't find its own program."));
    relaunch_ = program_;
    gtk_main_quit();
    return {};
  });
}

HostState::~HostState() { vault_.set_sync_hook({}); }

void HostState::page_ended(const std::string& label) { pty_.kill_by_owner(label); }

void HostState::application_exit() { pty_.kill_all(); }

}  // namespace orvane::app
