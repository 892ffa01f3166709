#include "shell/application.hpp"

#include <dlfcn.h>
#include <glib-unix.h>
#include <unistd.h>
#include <algorithm>

#include <asio/post.hpp>

#include "lib/bridge/message.hpp"
#include "lib/files/atomic_write.hpp"
#include "lib/host/folders.hpp"
#include "shell/asset_scheme.hpp"
#include "shell/page_extension_install.hpp"
#include "shell/render_mode.hpp"
#include "shell/shell_ops.hpp"
#include "shell/single_instance.hpp"
#include "shell/ui_thread.hpp"
#include "shell/web_channel.hpp"
#include "shell/web_window.hpp"
#include "shell/window_icon.hpp"

namespace orvane::shell {

namespace {

constexpr char kMainLabel[] = "main";
constexpr guint kShowFallbackSeconds = 5;

// The work area of the monitor `window` is on (the primary one while it has no X window yet).
ScreenArea work_area_of(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  GdkMonitor* monitor =
      gdk ? gdk_display_get_monitor_at_window(display, gdk) : gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return {};
  GdkRectangle r{};
  gdk_monitor_get_workarea(monitor, &r);
  return {r.x, r.y, r.width, r.height};
}
constexpr guint kStateSaveDelayMs = 500;

// A file that is missing or cannot be read gives an empty string, the same as an empty file, so
// the parsers must accept empty text.
std::string read_text_file(const std::filesystem::path& path) {
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return {};
  std::string text(contents, length);
  g_free(contents);
  return text;
}

// The engine raises some of its threads in this process (the receive queues of its connections to
// the web and network processes) to real-time scheduling where the system lets it: always for
// root, through the desktop's real-time service otherwise. Those threads take the engine's
// allocator lock like any other, and spin on it while waiting. On two cores, with both of them
// spinning on a lock the UI thread held, nothing of normal priority ran until the kernel's share
// for such tasks came round: the window then stood still for up to 0.95 s after it was shown, in
// about one start in 23. With the engine's real-time threads off, they run at normal priority.
// The switch is found by name; an engine without it keeps its own policy.
void keep_engine_threads_at_normal_priority() {
  using Singleton = void* (*)();
  using SetEnabled = void (*)(void* threads, bool enabled);
  auto singleton = reinterpret_cast<Singleton>(dlsym(RTLD_DEFAULT, "_ZN3WTF15RealTimeThreads9singletonEv"));
  auto set_enabled = reinterpret_cast<SetEnabled>(dlsym(RTLD_DEFAULT, "_ZN3WTF15RealTimeThreads10setEnabledEb"));
  if (singleton && set_enabled) set_enabled(singleton(), false);
}

// The bridge context of one call from one window.
class WindowCallContext final : public bridge::CallContext {
 public:
  // The label is copied, because a command on the pool can outlast the window that called it.
  WindowCallContext(Application& app, std::string label) : app_(app), label_(std::move(label)) {}
  const std::string& window_label() const override { return label_; }
  // A channel reference is an object with this one key and an id from 1 to UINT32_MAX, such as
  // {"__orvaneChannel": 7}. Every other value gives nullptr, including id 0 and objects with
  // further keys.
  bridge::ChannelPtr channel(const Json& value) const override {
    if (!value.is_object() || value.size() != 1) return nullptr;
    auto it = value.find("__orvaneChannel");
    if (it == value.end() || !it->is_number_unsigned()) return nullptr;
    auto id = it->get<std::uint64_t>();
    if (id == 0 || id > UINT32_MAX) return nullptr;
    return app_.channel_for(label_, static_cast<std::uint32_t>(id));
  }

 private:
  Application& app_;
  std::string label_;
};

}  // namespace

std::expected<std::unique_ptr<Application>, std::string> Application::create(int& argc, char**& argv,
                                                                             UniqueFd instance_listener) {
  // Without a GPU the views never composite (render_mode.hpp). Told so before it starts, the engine
  // does not set up GL here and in its web processes, which inherit the variable, only to find that
  // out: with Mesa's software rasteriser that took about 30 ms of every start and a pool of
  // rasteriser threads in this process. A value the user set is kept.
  if (render_mode() == RenderMode::cpu) g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
  if (!gtk_init_check(&argc, &argv)) return std::unexpected("failed to open a display (is DISPLAY set?)");
  use_program_icon();
  std::unique_ptr<Application> app(new Application(std::move(instance_listener)));
  app->context_ = webkit_web_context_new_ephemeral();
  if (!app->context_) return std::unexpected("failed to create the web view context");
  keep_engine_threads_at_normal_priority();
  register_asset_scheme(app->context_);
  // Terminal output reaches the page over a socket of its own when the page extension loads.
  if (auto folder = install_page_extension(runtime_folder(process_environment()))) {
    webkit_web_context_set_web_extensions_directory(app->context_, folder->c_str());
    app->page_extension_installed_ = true;
  } else {
    g_printerr("the page extension could not be installed (%s): channel messages go through the web view\n",
               folder.error().c_str());
  }
  app->setup_automation();
  app->saved_states_ = parse_window_states(read_text_file(data_dir() / kWindowStateFile));
  return app;
}

Application::Application(UniqueFd instance_listener) : instance_listener_(std::move(instance_listener)) {
  register_shell_ops(shell_ops_);
  register_session_ops();
}

// The order matters. The listener stops first so that it posts no more windows, the save timers go
// because their callbacks point into this object, and the pool is joined before the web context is
// released.
Application::~Application() {
  handovers_.reset();
  if (save_timer_) g_source_remove(save_timer_);
  if (session_timer_) g_source_remove(session_timer_);
  windows_.clear();
  pool_.join();
  if (context_) g_object_unref(context_);
  // Leave no stale socket behind for the next start.
  if (owns_instance_socket_) ::unlink(instance_socket_path().c_str());
}

int Application::run() {
  if (instance_listener_) {
    owns_instance_socket_ = true;
    // A later start of the program: open another window; its arguments and folder are ignored.
    // The listener reads on its own thread; only the window is opened here.
    handovers_ = std::make_unique<HandoverListener>(std::move(instance_listener_), [this] {
      post_to_ui([this] {
        if (handovers_) new_window(std::nullopt, "");
      });
    });
  }
  // The windows of the last session come back in their order, the first as the main window.
  if (restore_session_) last_session_ = parse_session(read_text_file(data_dir() / kSessionFile));
  for (std::size_t i = 0; i < std::max<std::size_t>(last_session_.size(), 1); ++i) {
    std::string label = i == 0 ? std::string(kMainLabel) : "orvane-" + std::to_string(window_counter_.fetch_add(1));
    if (i < last_session_.size()) restore_for_[label] = std::move(last_session_[i]);
    auto window = open_window(label);
    if (!window) {
      g_printerr("error while building Orvane: %s\n", window.error().c_str());
      return 1;
    }
  }
  last_session_.clear();
  gtk_main();
  handovers_.reset();  // joins its thread: no hand-over is posted after this
  if (session_timer_) {
    g_source_remove(session_timer_);
    session_timer_ = 0;
    save_session();  // written on the pool, which finishes below
  }
  if (exit_hook_) exit_hook_();
  // Commands still running on the pool use host state that ends with the caller: finish them
  // here, then let the queued UI work (their replies, window records) run out.
  pool_.join();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  return 0;
}

std::expected<WebWindow*, std::string> Application::open_window(const std::string& label, const WindowGeometry* place) {
  auto saved = saved_states_.find(label);
  if (!place && saved != saved_states_.end()) place = &saved->second;
  // Every window's page runs in one web process: a further window then costs its page, not a
  // process with an engine of its own (about 20 MiB instead of 60). The windows share that
  // process's main thread, as the panes of one window do.
  WebKitWebView* related = windows_.empty() ? nullptr : windows_.begin()->second->view();
  auto window = std::make_unique<WebWindow>(*this, label, place, automation_, related);
  WebWindow* raw = window.get();
  windows_.insert_or_assign(label, std::move(window));
  window_order_[label] = ++windows_opened_;
  raw->load();
  start_show_fallback(label);
  return raw;
}

std::expected<void, std::string> Application::new_window(const std::optional<std::string>& cwd,
                                                         const std::string& opener) {
  std::string label = "orvane-" + std::to_string(window_counter_.fetch_add(1));
  if (cwd) start_folders_[label] = *cwd;
  // Cascaded from the window it is opened from, on that window's monitor; only the windows of
  // the last session come back where they were.
  std::optional<WindowGeometry> place;
  if (WebWindow* from = opener_window(opener)) place = cascade_from(from->geometry(), work_area_of(from->gtk_window()));
  // Shown when its page asks (WebWindow::show), as every window is. Presented here, before its page
  // has loaded, it would stay blank while the engine held this thread in a half-second timed wait
  // for that page, which itself waits on this thread for its files.
  auto window = open_window(label, place ? &*place : nullptr);
  if (!window) {
    start_folders_.erase(label);
    return std::unexpected(window.error());
  }
  return {};
}

// Shows a window that is still hidden after five seconds, so a page that fails to load cannot
// leave it invisible. The timer keeps the label, not a pointer, because the window may be closed
// by then.
void Application::start_show_fallback(const std::string& label) {
  using Target = std::pair<Application*, std::string>;
  g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, kShowFallbackSeconds,
      [](gpointer data) -> gboolean {
        auto* target = static_cast<Target*>(data);
        if (WebWindow* w = target->first->find_window(target->second); w && !w->visible()) w->show();
        return G_SOURCE_REMOVE;
      },
      new Target(this, label), [](gpointer data) { delete static_cast<Target*>(data); });
}

WebWindow* Application::opener_window(std::string_view label) {
  if (WebWindow* w = find_window(label)) return w;
  WebWindow* last = nullptr;
  std::uint64_t last_order = 0;
  for (auto& [name, window] : windows_) {
    if (gtk_window_is_active(window->gtk_window())) return window.get();
    auto order = window_order_.find(name);
    if (order != window_order_.end() && order->second >= last_order) {
      last_order = order->second;
      last = window.get();
    }
  }
  return last;
}

WebWindow* Application::find_window(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

void Application::window_destroyed(const std::string& label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  saved_states_[label] = it->second->geometry();
  // A window closed while others stay open is not part of the session; the last one is.
  restore_for_.erase(label);
  start_folders_.erase(label);
  if (windows_.size() > 1 && layouts_.erase(label) > 0) schedule_session_save();
  close_channels_of(label);
  if (page_ended_hook_) page_ended_hook_(label);
  // The GTK window is already being destroyed; drop our record after this signal returns.
  std::unique_ptr<WebWindow> doomed = std::move(it->second);
  windows_.erase(it);
  post_to_ui([w = doomed.release()] { delete w; });
  save_window_states();
  if (windows_.empty()) gtk_main_quit();
}

void Application::page_replaced(const std::string& label) {
  // The new page numbers its channels from the start again: none of the old page's may take
  // them, and its terminals have no page left to show them.
  close_channels_of(label);
  if (page_ended_hook_) page_ended_hook_(label);
}

// Moving or resizing can call this many times in a row; the state is updated each time, but the
// file write is put off.
void Application::window_geometry_changed(const std::string& label) {
  if (WebWindow* w = find_window(label)) saved_states_[label] = w->geometry();
  save_later(save_timer_, &Application::save_window_states);
}

namespace {
// Holds the address of the timer field, so one callback can serve both the geometry and the
// session timer.
struct PendingSave {
  Application* app;
  guint* timer;
  void (Application::*save)();
};
}  // namespace

// The first change starts the timer and later ones join it without restarting it, so steady
// changes are still saved about every half second. The state is read when the timer fires, so the
// last change before that is included.
void Application::save_later(guint& timer, void (Application::*save)()) {
  if (timer) return;
  timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kStateSaveDelayMs,
      [](gpointer data) -> gboolean {
        // The id is cleared before saving, so that later changes can start a new timer and nobody
        // removes a source that has already ended.
        auto* pending = static_cast<PendingSave*>(data);
        *pending->timer = 0;
        (pending->app->*pending->save)();
        return G_SOURCE_REMOVE;
      },
      new PendingSave{this, &timer, save}, [](gpointer data) { delete static_cast<PendingSave*>(data); });
}

void Application::save_window_states() {
  // Only windows that were actually shown have a geometry worth remembering.
  // Written off the UI thread, in the order asked for; failures are not fatal: the defaults apply
  // next time.
  asio::post(serial_, [text = serialize_window_states(saved_states_), path = data_dir() / kWindowStateFile] {
    // The text was made on the UI thread, so this task does not touch saved_states_. An unchanged
    // file is not written again.
    if (read_text_file(path) != text) (void)files::write_file_atomic(path, text);
  });
}

void Application::register_session_ops() {
  // A window's page asks once for the layout its window was opened with, and reports its layout
  // as it changes (null: nothing to restore, the user has turned restoring off).
  shell_ops_.add("session.restore", bridge::Runs::Inline,
                 [this](const bridge::Args&, const bridge::CallContext& call) -> bridge::Result {
                   auto it = restore_for_.find(call.window_label());
                   if (it == restore_for_.end()) return Json(nullptr);
                   Json layout = std::move(it->second);
                   restore_for_.erase(it);
                   return layout;
                 });
  // A window opened from another one asks once where its first shell starts (null: the home folder).
  shell_ops_.add("window.startFolder", bridge::Runs::Inline,
                 [this](const bridge::Args&, const bridge::CallContext& call) -> bridge::Result {
                   auto it = start_folders_.find(call.window_label());
                   if (it == start_folders_.end()) return Json(nullptr);
                   Json folder(it->second);
                   start_folders_.erase(it);
                   return folder;
                 });
  shell_ops_.add("session.save", bridge::Runs::Inline,
                 [this](const bridge::Args& args, const bridge::CallContext& call) -> bridge::Result {
                   const Json& layout = args.value("layout");
                   if (!layout.is_null() && !layout.is_object())
                     return std::unexpected(std::string("the layout must be an object or null"));
                   if (!layout.is_null() && layout.dump().size() > kMaxLayoutBytes)
                     return std::unexpected(std::string("the layout is too large to keep"));
                   if (!find_window(call.window_label())) return Json(nullptr);
                   if (layout.is_null())
                     layouts_.erase(call.window_label());
                   else
                     layouts_.insert_or_assign(call.window_label(), layout);
                   schedule_session_save();
                   return Json(nullptr);
                 });
}

void Application::schedule_session_save() { save_later(session_timer_, &Application::save_session); }

// Writes the layouts in the order their windows were opened, since the first one becomes the main
// window next time. If "main" was closed while others stayed open, the oldest remaining window
// takes its place.
void Application::save_session() {
  // Pointers avoid copying layouts while sorting; layouts_ must not change before they are read
  // below.
  std::vector<std::pair<std::uint64_t, const Json*>> open;
  for (const auto& [label, layout] : layouts_) {
    auto order = window_order_.find(label);
    open.emplace_back(order == window_order_.end() ? 0 : order->second, &layout);
  }
  std::sort(open.begin(), open.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Json> ordered;
  for (const auto& entry : open) ordered.push_back(*entry.second);
  // Written off the UI thread, one write after another in the order they were asked for.
  asio::post(serial_, [text = serialize_session(ordered), path = data_dir() / kSessionFile] {
    (void)files::write_file_atomic(path, text);  // not fatal: the next change writes it again
  });
}

// The list holds weak references, so the caller decides how long a channel lives, and dead entries
// are cleared on each call to keep it short. The lock is needed because commands ask for channels
// from pool threads.
std::shared_ptr<WebChannel> Application::channel_for(const std::string& label, std::uint32_t id) {
  auto channel = std::make_shared<WebChannel>(*this, label, id);
  std::lock_guard lock(channels_mutex_);
  auto& list = channels_[label];
  std::erase_if(list, [](const auto& weak) { return weak.expired(); });
  list.push_back(channel);
  return channel;
}

// The list is moved out under the lock and closed after it is released, so close() never runs with
// channels_mutex_ held. Channels that have already ended are skipped.
void Application::close_channels_of(const std::string& label) {
  std::vector<std::weak_ptr<WebChannel>> list;
  {
    std::lock_guard lock(channels_mutex_);
    auto it = channels_.find(label);
    if (it == channels_.end()) return;
    list = std::move(it->second);
    channels_.erase(it);
  }
  for (auto& weak : list)
    if (auto channel = weak.lock()) channel->close();
}

// The payload is serialized on the calling thread, so the caller's object need not outlive this
// call. Invalid UTF-8 is replaced instead of making dump throw.
void Application::emit(std::string_view event, const Json& payload) {
  post_to_ui([this, name = std::string(event), text = payload.dump(-1, ' ', false, Json::error_handler_t::replace)] {
    for (auto& [label, window] : windows_) window->dispatch_event(name, text);
  });
}

// Each path answers through the shared PendingReply. Shell operations get the window itself and
// run from here, while registered commands run here, in order on the serial queue, or on the pool,
// as their entry says.
void Application::handle_message(WebWindow& window, JSCValue* message, WebKitScriptMessageReply* reply) {
  auto pending = std::make_shared<PendingReply>(message, reply);
  // Only our own page may use the bridge.
  if (!window.showing_app_page()) return pending->err("the bridge is only available to the application page");

  // A message that is not a string is decoded as the text "null", so it takes the same path as
  // other input.
  gchar* raw = jsc_value_is_string(message) ? jsc_value_to_string(message) : nullptr;
  auto decoded = bridge::decode_message(raw ? std::string_view(raw) : std::string_view("null"));
  g_free(raw);
  if (!decoded) return pending->err(decoded.error());

  const Json args = std::move(decoded->args);
  if (decoded->kind == bridge::Message::Kind::Shell) {
    ShellCall call(window.label(), &window, this, [pending](const bridge::Result& result) {
      if (result)
        pending->ok(*result);
      else
        pending->err(result.error());
    });
    return run_shell_op(shell_ops_, decoded->name, args, call);
  }

  const std::string name = std::move(decoded->name);
  const bridge::Command* command = registry_.find(name);
  if (!command) return pending->err(bridge::Registry::unknown_command_error(name));

  // An inline command blocks the UI thread until it returns, and its reply is given before this
  // method ends.
  if (command->runs == bridge::Runs::Inline) {
    WindowCallContext ctx(*this, window.label());
    auto result = bridge::Registry::call(*command, name, args, ctx);
    return result ? pending->ok(*result) : pending->err(result.error());
  }
  // Everything the task needs is captured by value except the command, which points to its
  // registry entry and needs that entry to stay in place.
  auto work = [this, command, name, args, label = window.label(), pending]() mutable {
    WindowCallContext ctx(*this, label);
    auto result = std::make_shared<bridge::Result>(bridge::Registry::call(*command, name, args, ctx));
    // The reply belongs to the web view and must be given on the UI thread.
    post_to_ui([pending = std::move(pending), result] {
      if (*result)
        pending->ok(**result);
      else
        pending->err(result->error());
    });
  };
  // Posted from here, the UI thread, so serial commands keep the order in which they arrived.
  if (command->runs == bridge::Runs::Serial)
    asio::post(serial_, std::move(work));
  else
    asio::post(pool_, std::move(work));
}

// Only a text that starts with '/' is treated as a path and turned into a file URI, which encodes
// special characters: the space in "/tmp/a b" becomes %20. Other text is passed on unchanged as a
// URI.
std::expected<void, std::string> Application::open_with_system(const std::string& uri_or_path) {
  std::string uri = uri_or_path;
  if (!uri.empty() && uri[0] == '/') {
    gchar* file_uri = g_filename_to_uri(uri_or_path.c_str(), nullptr, nullptr);
    if (!file_uri) return std::unexpected("invalid path: " + uri_or_path);
    uri = file_uri;
    g_free(file_uri);
  }
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    std::string text = error ? error->message : "failed to open " + uri_or_path;
    if (error) g_error_free(error);
    return std::unexpected(text);
  }
  return {};
}

// Follows the link to the running binary, so the result does not depend on the working folder:
// /opt/x/bin/app gives /opt/x/bin.
std::expected<std::filesystem::path, std::string> Application::program_folder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(ec.message());
  return exe.parent_path();
}

}  // namespace orvane::shell
