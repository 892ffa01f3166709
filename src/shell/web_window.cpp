#include "shell/web_window.hpp"

#include <gio/gunixfdlist.h>

#include <cstdlib>

#include "lib/bridge/json.hpp"
#include "shell/application.hpp"
#include "shell/gtk_theme.hpp"
#include "shell/ipc_script.hpp"
#include "shell/render_mode.hpp"

namespace orvane::shell {

namespace {

constexpr int kWidth = 1180;
constexpr int kHeight = 740;
constexpr int kMinWidth = 560;
constexpr int kMinHeight = 340;

// Finds the feature by walking WebKit's list; an identifier that is not in the list changes
// nothing. The features belong to the list, so it is released only after the loop.
void set_feature(WebKitSettings* settings, std::string_view identifier, bool enabled) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (identifier == webkit_feature_get_identifier(feature)) {
      webkit_settings_set_feature_enabled(settings, feature, enabled);
      break;
    }
  }
  webkit_feature_list_unref(features);
}

bool engine_composited() { return engine_composites(render_mode(), std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE")); }

Translucency window_translucency(GdkScreen* screen) {
  return choose_translucency(engine_composited(), gdk_screen_is_composited(screen));
}

std::string page_script(const std::string& label, const std::string& pty_kind, Translucency translucency) {
  Json config{{"windowLabel", label},
              {"ptyKind", pty_kind},
              {"terminalRenderer", std::string(terminal_renderer(render_mode()))},
              {"translucency", std::string(translucency_name(translucency))}};
  std::string script(kIpcScript);
  const std::string marker = "__ORVANE_CONFIG__";
  script.replace(script.find(marker), marker.size(), config.dump());
  return script;
}

bool is_app_uri(const char* uri) {
  std::string_view u = uri ? uri : "";
  return u.starts_with(std::string(kAppOrigin) + "/");
}

// Carries the callback through WebKit's untyped user data pointer; deliver allocates it and the
// completion handler frees it.
struct Delivery {
  std::function<void(bool)> done;
};

// Two crashes of a window's page closer together than this: the second is not followed by a reload.
constexpr gint64 kCrashReloadGap = 10 * G_USEC_PER_SEC;

}  // namespace

WebWindow::WebWindow(Application& app, std::string label, const WindowGeometry* restore, bool automation,
                     WebKitWebView* related)
    : app_(app), label_(std::move(label)) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), "Orvane");
  gtk_window_set_default_size(GTK_WINDOW(window_), kWidth, kHeight);
  GdkGeometry hints{};
  hints.min_width = kMinWidth;
  hints.min_height = kMinHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
  // With the composited engine the page draws its own, possibly translucent, surface, shown as
  // such while a compositing manager runs (the page paints opaque when none does). Painting on
  // the CPU the window stays opaque: translucent areas would keep old pixels behind them.
  screen_ = gtk_widget_get_screen(window_);
  if (engine_composited()) {
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen_)) gtk_widget_set_visual(window_, visual);
    gtk_widget_set_app_paintable(window_, TRUE);
  }

  geometry_.width = kWidth;
  geometry_.height = kHeight;
  if (restore) {
    geometry_ = *restore;
    gtk_window_set_default_size(GTK_WINDOW(window_), std::max(restore->width, kMinWidth),
                                std::max(restore->height, kMinHeight));
    gtk_window_move(GTK_WINDOW(window_), restore->x, restore->y);
    gtk_window_set_decorated(GTK_WINDOW(window_), restore->decorated);
    if (restore->maximized) gtk_window_maximize(GTK_WINDOW(window_));
    if (restore->fullscreen) gtk_window_fullscreen(GTK_WINDOW(window_));
  }

  content_ = webkit_user_content_manager_new();
  install_page_script();
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, "orvane", nullptr);
  g_signal_connect(content_, "script-message-with-reply-received::orvane", G_CALLBACK(on_script_message), this);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, automation);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  if (render_mode() == RenderMode::cpu)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // A minimised window still feeds its terminals: the emulator parses in timer slices, and the
  // host waits for the parsed acknowledgement, so timers held to one a second would slow a
  // program writing to a hidden window to a crawl.
  set_feature(settings, "HiddenPageDOMTimerThrottling", false);
#ifdef ORVANE_AUTOMATION
  // Test builds show the page's console on standard output.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
#endif

  // A view made related to another shares its web process (and the context it was made with).
  const char* process_key = related ? "related-view" : "web-context";
  gpointer process_value = related ? static_cast<gpointer>(related) : static_cast<gpointer>(app.web_context());
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, process_key, process_value, "settings", settings,
                                       "user-content-manager", content_, "is-controlled-by-automation", automation,
                                       nullptr));
  g_object_unref(settings);
  GdkRGBA transparent{0, 0, 0, 0};
  webkit_web_view_set_background_color(view_, &transparent);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));

  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(view_, "user-message-received", G_CALLBACK(on_user_message), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  // A select's menu and a tooltip are GTK's, in its current theme.
  g_signal_connect(view_, "show-option-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitOptionMenu*, GdkEvent*, GdkRectangle*, gpointer) -> gboolean {
                     gtk_theme_preference().before_gtk_draws();
                     return FALSE;
                   }),
                   nullptr);
  g_signal_connect(view_, "query-tooltip",
                   G_CALLBACK(+[](GtkWidget*, gint, gint, gboolean, GtkTooltip*, gpointer) -> gboolean {
                     gtk_theme_preference().before_gtk_draws();
                     return FALSE;
                   }),
                   nullptr);
  // The page has its own context menus.
  g_signal_connect(view_, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                  gpointer) -> gboolean { return TRUE; }),
                   nullptr);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(screen_, "composited-changed", G_CALLBACK(on_composited_changed), this);
}

WebWindow::~WebWindow() {
  if (screen_) g_signal_handlers_disconnect_by_data(screen_, this);
  if (!destroyed_ && window_) {
    destroyed_ = true;
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
  if (content_) {
    g_signal_handlers_disconnect_by_data(content_, this);
    g_object_unref(content_);
  }
}

void WebWindow::install_page_script() {
  std::string script = page_script(label_, app_.pty_kind(), window_translucency(screen_));
  const char* allow[] = {"orvane://*/*", nullptr};
  WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_remove_all_scripts(content_);
  webkit_user_content_manager_add_script(content_, user_script);
  webkit_user_script_unref(user_script);
}

void WebWindow::load() { webkit_web_view_load_uri(view_, kAppPage); }

// Shown with the focus in it, in one step: after each change of the view's state (shown, then
// focused) the engine waits on this thread for the page to take it in, and right after its first
// frame the page is busy opening its first terminal.
void WebWindow::show() { gtk_window_present(GTK_WINDOW(window_)); }

void WebWindow::focus() { gtk_window_present(GTK_WINDOW(window_)); }

bool WebWindow::visible() const { return gtk_widget_get_visible(window_); }

void WebWindow::destroy() {
  if (!destroyed_) gtk_widget_destroy(window_);
}

bool WebWindow::showing_app_page() const { return is_app_uri(webkit_web_view_get_uri(view_)); }

void WebWindow::deliver(std::uint32_t channel, std::string payload, PayloadKind kind, std::function<void(bool)> done) {
  // A channel keeps the way its first message took, so that its messages stay in order.
  if (pipe_ && !view_channels_.contains(channel)) {
    pipe_->send(channel, static_cast<int>(kind), std::move(payload), std::move(done));
    return;
  }
  if (awaiting_extension_) view_channels_.insert(channel);
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&args, "{sv}", "id", g_variant_new_uint32(channel));
  g_variant_builder_add(&args, "{sv}", "data", g_variant_new_string(payload.c_str()));
  g_variant_builder_add(&args, "{sv}", "kind", g_variant_new_int32(static_cast<int>(kind)));
  static constexpr char kBody[] = "return window.__ORVANE__._deliver(id, data, kind);";
  // The web view reads the arguments but never sinks a floating reference: without our own
  // reference every delivery (a whole output batch) would stay in memory.
  GVariant* arguments = g_variant_ref_sink(g_variant_builder_end(&args));
  webkit_web_view_call_async_javascript_function(
      view_, kBody, -1, arguments, nullptr, kAppPage, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Delivery> delivery(static_cast<Delivery*>(data));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        bool delivered = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
        if (value) g_object_unref(value);
        if (error) g_error_free(error);
        delivery->done(delivered);
      },
      new Delivery{std::move(done)});
  g_variant_unref(arguments);
}

void WebWindow::collect_garbage(std::function<void(bool)> done) {
  webkit_web_view_send_message_to_page(
      view_, webkit_user_message_new("orvane.collect", nullptr), nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Delivery> delivery(static_cast<Delivery*>(data));
        GError* error = nullptr;
        WebKitUserMessage* reply = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
        bool collected = false;
        if (reply) {
          GVariant* parameters = webkit_user_message_get_parameters(reply);
          collected = parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_BOOLEAN) &&
                      g_variant_get_boolean(parameters);
          g_object_unref(reply);
        }
        if (error) g_error_free(error);
        delivery->done(collected);
      },
      new Delivery{std::move(done)});
}

void WebWindow::open_page_pipe() {
  pipe_.reset();
  awaiting_extension_ = false;
  UniqueFd host_end;
  UniqueFd page_end;
  if (!make_page_socket_pair(host_end, page_end)) return;
  GUnixFDList* fds = g_unix_fd_list_new();
  const bool passed = g_unix_fd_list_append(fds, page_end.get(), nullptr) >= 0;
  if (passed)
    webkit_web_view_send_message_to_page(view_, webkit_user_message_new_with_fd_list("orvane.pipe", nullptr, fds),
                                         nullptr, nullptr, nullptr);
  g_object_unref(fds);
  if (passed) pipe_ = std::make_unique<PagePipe>(std::move(host_end));
}

void WebWindow::forget_page() {
  view_channels_.clear();
  // Runs the waiting messages' completions: the channels they belong to are gone with the page.
  auto pipe = std::move(pipe_);
}

gboolean WebWindow::on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  if (std::string_view(webkit_user_message_get_name(message)) != "orvane.page-ready") return FALSE;
  if (self->showing_app_page()) self->open_page_pipe();
  return TRUE;
}

void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  if (event == WEBKIT_LOAD_STARTED) {
    self->forget_page();
    if (self->page_started_) self->app_.page_replaced(self->label_);
    self->page_started_ = true;
    self->awaiting_extension_ = self->app_.page_extension_installed();
  } else if (event == WEBKIT_LOAD_FINISHED && self->awaiting_extension_) {
    // The extension speaks up before the document's scripts run: it is not in this web process.
    self->awaiting_extension_ = false;
    self->view_channels_.clear();
  }
}

void WebWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  self->forget_page();
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || self->destroyed_) return;
  // The page died with its process (every window's, as they share it): load it again, so the
  // window gets a working page rather than its last frame. A page that takes its process down
  // again at once is left as it is.
  const gint64 now = g_get_monotonic_time();
  if (self->last_crash_reload_ != 0 && now - self->last_crash_reload_ < kCrashReloadGap) return;
  self->last_crash_reload_ = now;
  self->load();
}

// Works like deliver but without a result to report: the payload travels as JSON text in a string,
// and the completion handler only releases what the call returned.
void WebWindow::dispatch_event(const std::string& name, const std::string& payload_json) {
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&args, "{sv}", "name", g_variant_new_string(name.c_str()));
  g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(payload_json.c_str()));
  static constexpr char kBody[] = "window.__ORVANE__._event(name, payload);";
  GVariant* arguments = g_variant_ref_sink(g_variant_builder_end(&args));
  webkit_web_view_call_async_javascript_function(
      view_, kBody, -1, arguments, nullptr, kAppPage, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        if (JSCValue* v =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error))
          g_object_unref(v);
        if (error) g_error_free(error);
      },
      nullptr);
  g_variant_unref(arguments);
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  // FALSE lets GTK go on to destroy the window, which then runs on_destroy. With intercept_close
  // set, TRUE keeps the window open and the page is told of the request instead.
  if (!self->intercept_close) return FALSE;
  self->dispatch_event("window-close-requested", "null");
  return TRUE;
}

void WebWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  // Set before the application is told, because the destructor may run inside that call and reads
  // the flag. Nothing may use self after it.
  self->destroyed_ = true;
  self->app_.window_destroyed(self->label_);  // may delete self
}

gboolean WebWindow::on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  // The last normal position and size are kept for restoring. A 1180x740 window whose maximized
  // flag is set before it grows to 1920x1080 still has 1180x740 in geometry_.
  if (!self->geometry_.maximized && !self->geometry_.fullscreen) {
    gtk_window_get_position(GTK_WINDOW(widget), &self->geometry_.x, &self->geometry_.y);
    gtk_window_get_size(GTK_WINDOW(widget), &self->geometry_.width, &self->geometry_.height);
  }
  self->send_resized();
  self->app_.window_geometry_changed(self->label_);
  // FALSE lets GTK carry on with its own handling of the event.
  return FALSE;
}

gboolean WebWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  // The mask holds the whole new state, so leaving a state clears its flag as surely as entering
  // sets it.
  self->geometry_.maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
  self->geometry_.fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
  self->send_resized();
  self->app_.window_geometry_changed(self->label_);
  return FALSE;
}

void WebWindow::on_composited_changed(GdkScreen* screen, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  if (self->destroyed_) return;
  // A page loaded from now on starts with the new answer; the page shown hears of it.
  self->install_page_script();
  Json payload{{"translucency", std::string(translucency_name(window_translucency(screen)))}};
  self->dispatch_event("translucency-changed", payload.dump());
}

void WebWindow::send_resized() {
  int w = 0, h = 0;
  // Asks for the live size, since geometry_ holds the normal size while the window is maximized or
  // fullscreen.
  gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
  Json payload{{"width", w}, {"height", h}, {"maximized", geometry_.maximized}, {"fullscreen", geometry_.fullscreen}};
  dispatch_event("window-resized", payload.dump());
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // The window only ever shows the app's own page; links open through the explicit open-URL facility.
      if (is_app_uri(uri) || std::string_view(uri ? uri : "") == "about:blank")
        webkit_policy_decision_use(decision);
      else
        webkit_policy_decision_ignore(decision);
      // TRUE means the decision has been made here, whether the address was accepted or refused.
      return TRUE;
    }
    // Requests for a new window are dropped whatever their address; other decision types get
    // WebKit's default handling.
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: webkit_policy_decision_ignore(decision); return TRUE;
    default: return FALSE;
  }
}

// Runs when the page closes itself. Destroying the widget directly sends no delete-event, so
// intercept_close does not hold this close back.
void WebWindow::on_view_close(WebKitWebView*, gpointer data) { static_cast<WebWindow*>(data)->destroy(); }

gboolean WebWindow::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                      gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  // The window goes along with the message so the application knows which page sent it; the answer
  // travels through reply.
  self->app_.handle_message(*self, value, reply);
  return TRUE;
}

}  // namespace orvane::shell
