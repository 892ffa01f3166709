#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

#include "shell/page_pipe.hpp"
#include "shell/window_state.hpp"

namespace orvane::shell {

class Application;

// The address the UI page is served under; nothing else may be shown in a window.
inline constexpr char kAppOrigin[] = "orvane://app";
inline constexpr char kAppPage[] = "orvane://app/index.html";

// One top-level window showing the UI page. Created hidden; the UI shows it when ready.
// How a channel message's payload reads on the page: JSON text, base64 of bytes, or bytes that are
// UTF-8 text and arrive as a string.
enum class PayloadKind { json = 0, base64 = 1, text = 2 };

class WebWindow {
 public:
  // `related`, when given, is an open window's view whose web process this window's page shares.
  WebWindow(Application& app, std::string label, const WindowGeometry* restore, bool automation,
            WebKitWebView* related = nullptr);
  ~WebWindow();
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  const std::string& label() const { return label_; }
  GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }
  WebKitWebView* view() const { return view_; }

  void load();
  // Shows the window and gives it the focus.
  void show();
  void focus();
  bool visible() const;
  // Destroys the window (its destroy handler tells the application).
  void destroy();

  // Whether the page currently shown is ours (bridge messages from anything else are refused).
  bool showing_app_page() const;

  // Hands a channel message to the page; `done(delivered)` runs on the UI thread once the page
  // has consumed it, or with false when the page no longer knows the channel.
  void deliver(std::uint32_t channel, std::string payload, PayloadKind kind, std::function<void(bool)> done);
  // Asks the page extension for a full collection of the web process's script heap, which it runs
  // shortly; `done(collected)` runs on the UI thread once it has, with false when the page has no
  // extension or is gone.
  void collect_garbage(std::function<void(bool)> done);
  // Calls an event's listeners in the page; failures are ignored.
  void dispatch_event(const std::string& name, const std::string& payload_json);

  bool intercept_close = false;
  WindowGeometry geometry() const { return geometry_; }

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);
  static gboolean on_user_message(WebKitWebView*, WebKitUserMessage*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  static void on_composited_changed(GdkScreen*, gpointer self);
  // The script that gives a page of ours its bridge and this window's facts.
  void install_page_script();
  void send_resized();
  // The page extension has started in a new document of ours: channels from now on go through a
  // socket to it.
  void open_page_pipe();
  void forget_page();

  Application& app_;
  std::string label_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  GdkScreen* screen_ = nullptr;
  WindowGeometry geometry_;
  bool destroyed_ = false;
  // The socket to the page extension of the document shown, once it has said it is there.
  std::unique_ptr<PagePipe> pipe_;
  // From the start of a load until the extension speaks up (or the load ends without it), channels
  // that begin on the web view are kept here: they stay on it once the socket exists.
  bool awaiting_extension_ = false;
  bool page_started_ = false;  // a document of ours has started loading in this view
  // When the page was last loaded again after its web process died (monotonic µs; 0: never).
  gint64 last_crash_reload_ = 0;
  std::unordered_set<std::uint32_t> view_channels_;
};

}  // namespace orvane::shell
