#pragma once
#include <webkit2/webkit2.h>

#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lib/bridge/events.hpp"
#include "lib/bridge/registry.hpp"
#include "lib/host/shell_facilities.hpp"
#include "lib/posix/unique_fd.hpp"
#include "shell/pending_reply.hpp"
#include "shell/single_instance.hpp"
#include "shell/window_state.hpp"

namespace orvane::shell {

class WebWindow;
class WebChannel;

// The web-view shell: the event loop, the windows, the UI assets, the command bridge transport,
// events and channels, and the facilities the UI and the host commands use.
class Application final : public ShellFacilities, public bridge::EventSink {
 public:
  // Initialises the toolkit; fails with the reason when there is no display or no web view.
  // `instance_listener` accepts hand-overs from later starts of the program.
  static std::expected<std::unique_ptr<Application>, std::string> create(int& argc, char**& argv,
                                                                         UniqueFd instance_listener);
  ~Application() override;

  bridge::Registry& registry() { return registry_; }

  // Host hooks: a window's page is gone, because the window was destroyed or a new document
  // replaced the page (its sessions end); the event loop ended (all end).
  void set_page_ended_hook(std::function<void(const std::string& label)> hook) { page_ended_hook_ = std::move(hook); }
  void set_exit_hook(std::function<void()> hook) { exit_hook_ = std::move(hook); }
  // The kind of pseudo terminal the host runs ("posix" or "conpty"); pages read it at load.
  void set_pty_kind(std::string kind) { pty_kind_ = std::move(kind); }
  const std::string& pty_kind() const { return pty_kind_; }

  // Whether run() opens the windows of the last session again (the settings can turn it off).
  void set_restore_session(bool restore) { restore_session_ = restore; }

  // Creates the hidden "main" window, starts its show fallback and runs until the last window
  // has closed. Returns the process exit status.
  int run();

  // ShellFacilities
  std::expected<void, std::string> new_window(const std::optional<std::string>& cwd,
                                              const std::string& opener) override;
  std::expected<void, std::string> open_with_system(const std::string& uri_or_path) override;
  std::expected<std::filesystem::path, std::string> program_folder() override;

  // EventSink: every window, in emission order, from any thread.
  void emit(std::string_view event, const Json& payload) override;

  // Used by the windows and channels (UI thread unless noted).
  WebKitWebContext* web_context() const { return context_; }
  WebWindow* find_window(std::string_view label);
  // Whether the web processes load the page extension, which gives each page a socket of its own
  // for channel messages.
  bool page_extension_installed() const { return page_extension_installed_; }
  void window_destroyed(const std::string& label);
  // A new document is replacing the window's page: the old page's channels and sessions end.
  void page_replaced(const std::string& label);
  void window_geometry_changed(const std::string& label);
  void handle_message(WebWindow& window, JSCValue* message, WebKitScriptMessageReply* reply);
  std::shared_ptr<WebChannel> channel_for(const std::string& label, std::uint32_t id);  // any thread
  WebWindow* automation_view_window();  // test builds: the window handed to a WebDriver session

 private:
  Application(UniqueFd instance_listener);
  // `place`, when given, is where the window opens instead of its saved state.
  std::expected<WebWindow*, std::string> open_window(const std::string& label, const WindowGeometry* place = nullptr);
  // The window a new one opens from: `label`'s, else the focused one, else the last opened.
  WebWindow* opener_window(std::string_view label);
  void start_show_fallback(const std::string& label);
  void save_window_states();
  // Calls `save` once, a moment after the first of a burst of changes; `timer` is its pending source.
  void save_later(guint& timer, void (Application::*save)());
  void register_session_ops();
  void schedule_session_save();
  void save_session();
  void close_channels_of(const std::string& label);
  void setup_automation();

  bridge::Registry registry_;
  bridge::Registry shell_ops_;  // the facilities behind window.__ORVANE__.shell
  WebKitWebContext* context_ = nullptr;
  std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows_;
  std::atomic<std::uint32_t> window_counter_{1};
  WindowStates saved_states_;
  guint save_timer_ = 0;
  // Session restore: the layouts read at start, handed to the windows opened for them, and each
  // open window's latest layout with the order in which its window was opened.
  bool restore_session_ = true;
  std::vector<Json> last_session_;
  std::map<std::string, Json, std::less<>> restore_for_;
  std::map<std::string, std::uint64_t, std::less<>> window_order_;
  std::uint64_t windows_opened_ = 0;
  std::map<std::string, Json, std::less<>> layouts_;
  // The folder a new window's first shell starts in, until its page asks for it.
  std::map<std::string, std::string, std::less<>> start_folders_;
  guint session_timer_ = 0;
  UniqueFd instance_listener_;
  std::unique_ptr<HandoverListener> handovers_;
  bool owns_instance_socket_ = false;
  bool automation_ = false;
  bool page_extension_installed_ = false;
  bool automation_main_claimed_ = false;
  std::function<void(const std::string&)> page_ended_hook_;
  std::function<void()> exit_hook_;
  std::string pty_kind_ = "posix";

  std::mutex channels_mutex_;
  std::map<std::string, std::vector<std::weak_ptr<WebChannel>>, std::less<>> channels_;

  asio::thread_pool pool_{4};
  asio::strand<asio::thread_pool::executor_type> serial_{pool_.get_executor()};  // serial commands
};

}  // namespace orvane::shell
