#include "shell/shell_ops.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <stdexcept>

#include "shell/dialogs.hpp"
#include "shell/gtk_theme.hpp"
#include "shell/web_window.hpp"

namespace orvane::shell {

using bridge::Args;
using bridge::Result;
using bridge::Runs;

// Checked on use, so a facility that needs no window also runs in a call without one.
WebWindow& ShellCall::window() const {
  if (!window_) throw std::logic_error("shell facility called without a window");
  return *window_;
}

ShellFacilities& ShellCall::system() const {
  if (!system_) throw std::logic_error("shell facility called without the system facilities");
  return *system_;
}

// Setting the flag makes run_shell_op leave the answer alone, so whoever calls this must give the
// answer. The returned copy can be kept after the call has ended.
ShellCall::Answer ShellCall::defer() const {
  deferred_ = true;
  return answer_;
}

namespace {

using Body = std::function<Result(const Args& args, const ShellCall& call)>;

// Adapts a body that wants a ShellCall to the registry's general context. The reference cast
// throws std::bad_cast if the registry is called with another kind of context.
void add(bridge::Registry& registry, std::string op, Runs runs, Body body) {
  registry.add(std::move(op), runs, [body = std::move(body)](const Args& args, const bridge::CallContext& ctx) {
    return body(args, dynamic_cast<const ShellCall&>(ctx));
  });
}

// The open-URL facility hands only web and mail addresses to the system.
bool is_openable_url(std::string_view url) {
  return url.starts_with("https://") || url.starts_with("http://") || url.starts_with("mailto:");
}

GtkWindow* gtk_of(const ShellCall& call) { return call.window().gtk_window(); }

const Json kNull = nullptr;

// Where the pointer is now, in root coordinates; false without a pointer.
bool pointer_position(GtkWindow* gtk, gint& x, gint& y) {
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(gtk)));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return false;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return true;
}

}  // namespace

std::optional<GdkWindowEdge> window_edge(std::string_view name) {
  static constexpr std::pair<std::string_view, GdkWindowEdge> kEdges[] = {
      {"top", GDK_WINDOW_EDGE_NORTH},
      {"bottom", GDK_WINDOW_EDGE_SOUTH},
      {"left", GDK_WINDOW_EDGE_WEST},
      {"right", GDK_WINDOW_EDGE_EAST},
      {"top-left", GDK_WINDOW_EDGE_NORTH_WEST},
      {"top-right", GDK_WINDOW_EDGE_NORTH_EAST},
      {"bottom-left", GDK_WINDOW_EDGE_SOUTH_WEST},
      {"bottom-right", GDK_WINDOW_EDGE_SOUTH_EAST},
  };
  for (const auto& [edge_name, edge] : kEdges)
    if (edge_name == name) return edge;
  return std::nullopt;
}

void register_shell_ops(bridge::Registry& r) {
  add(r, "openUrl", Runs::Inline, [](const Args& args, const ShellCall& call) -> Result {
    auto url = args.string("url");
    if (!is_openable_url(url)) return std::unexpected("Only web and mail addresses can be opened.");
    if (auto opened = call.system().open_with_system(url); !opened) return std::unexpected(opened.error());
    return kNull;
  });

  add(r, "clipboardRead", Runs::Inline, [](const Args&, const ShellCall& call) -> Result {
    auto* answer = new ShellCall::Answer(call.defer());
    gtk_clipboard_request_text(
        gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
        [](GtkClipboard*, const gchar* text, gpointer data) {
          std::unique_ptr<ShellCall::Answer> answer(static_cast<ShellCall::Answer*>(data));
          (*answer)(text ? Json(text) : kNull);
        },
        answer);
    return kNull;
  });

  add(r, "clipboardWrite", Runs::Inline, [](const Args& args, const ShellCall&) -> Result {
    auto text = args.string("text");
    if (!text.empty()) {
      GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
      gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
      gtk_clipboard_store(clipboard);
    }
    return kNull;
  });

  // The X primary selection: what the user selected last, pasted with the middle button. Read
  // and written as the clipboard is; the clipboard itself stays as it was.
  add(r, "primaryRead", Runs::Inline, [](const Args&, const ShellCall& call) -> Result {
    auto* answer = new ShellCall::Answer(call.defer());
    gtk_clipboard_request_text(
        gtk_clipboard_get(GDK_SELECTION_PRIMARY),
        [](GtkClipboard*, const gchar* text, gpointer data) {
          std::unique_ptr<ShellCall::Answer> answer(static_cast<ShellCall::Answer*>(data));
          (*answer)(text ? Json(text) : kNull);
        },
        answer);
    return kNull;
  });

  add(r, "primaryWrite", Runs::Inline, [](const Args& args, const ShellCall&) -> Result {
    auto text = args.string("text");
    if (!text.empty())
      gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_PRIMARY), text.c_str(), static_cast<gint>(text.size()));
    return kNull;
  });

  add(r, "openFileDialog", Runs::Inline, [](const Args& args, const ShellCall& call) -> Result {
    auto title = args.string("title");
    auto default_path = args.string("defaultPath");
    GtkWindow* parent = gtk_of(call);
    open_file_dialog(parent, title, default_path,
                     [answer = call.defer()](std::optional<std::string> path) { answer(path ? Json(*path) : kNull); });
    return kNull;
  });

  add(r, "confirm", Runs::Inline, [](const Args& args, const ShellCall& call) -> Result {
    auto message = args.string("message");
    auto title = args.string("title");
    auto ok_label = args.string("okLabel");
    GtkWindow* parent = gtk_of(call);
    confirm_dialog(parent, message, title, ok_label, [answer = call.defer()](bool ok) { answer(Json(ok)); });
    return kNull;
  });

  // The page has dropped a large part of its objects (a closed terminal): the web process collects
  // its garbage soon. Answers whether a collection ran.
  add(r, "memory.release", Runs::Inline, [](const Args&, const ShellCall& call) -> Result {
    call.window().collect_garbage([answer = call.defer()](bool collected) { answer(Json(collected)); });
    return kNull;
  });

  add(r, "window.show", Runs::Inline, [](const Args&, const ShellCall& call) -> Result {
    call.window().show();
    return kNull;
  });

  add(r, "window.close", Runs::Inline, [](const Args&, const ShellCall& call) -> Result {
    WebWindow& window = call.window();
    // The page is answered while its view still exists.
    call.defer()(kNull);
    window.destroy();
    return kNull;
  });

  add(r, "window.minimize", Runs::Inline, [](const Args&, const ShellCall& call) -> Result {
    gtk_window_iconify(gtk_of(call));
    return kNull;
  });

  add(r, "window.toggleMaximize", Runs::Inline, [](const Args&, const ShellCall& call) -> Result {
    GtkWindow* gtk = gtk_of(call);
    if (gtk_window_is_maximized(gtk))
      gtk_window_unmaximize(gtk);
    else
      gtk_window_maximize(gtk);
    return kNull;
  });

  add(r, "window.isMaximized", Runs::Inline, [](const Args&, const ShellCall& call) -> Result {
    return Json(static_cast<bool>(gtk_window_is_maximized(gtk_of(call))));
  });

  add(r, "window.setTitle", Runs::Inline, [](const Args& args, const ShellCall& call) -> Result {
    auto title = args.string("title");
    gtk_window_set_title(gtk_of(call), title.c_str());
    return kNull;
  });

  add(r, "window.setFocus", Runs::Inline, [](const Args&, const ShellCall& call) -> Result {
    call.window().focus();
    return kNull;
  });

  add(r, "window.setTheme", Runs::Inline, [](const Args& args, const ShellCall&) -> Result {
    // GTK's dark preference is process-wide, and made GTK's when GTK next draws for us. Null
    // (follow the system) leaves GTK's light default.
    bool is_null = false;
    auto theme = args.nullable_string_required("theme", is_null);
    gtk_theme_preference().want(theme == "dark");
    return kNull;
  });

  add(r, "window.setFullscreen", Runs::Inline, [](const Args& args, const ShellCall& call) -> Result {
    if (args.boolean("value"))
      gtk_window_fullscreen(gtk_of(call));
    else
      gtk_window_unfullscreen(gtk_of(call));
    return kNull;
  });

  add(r, "window.isFullscreen", Runs::Inline,
      [](const Args&, const ShellCall& call) -> Result { return Json(call.window().geometry().fullscreen); });

  add(r, "window.setAlwaysOnTop", Runs::Inline, [](const Args& args, const ShellCall& call) -> Result {
    auto value = args.boolean("value");
    gtk_window_set_keep_above(gtk_of(call), value);
    return kNull;
  });

  add(r, "window.startDragging", Runs::Inline, [](const Args&, const ShellCall& call) -> Result {
    GtkWindow* gtk = gtk_of(call);
    gint x = 0, y = 0;
    if (pointer_position(gtk, x, y)) gtk_window_begin_move_drag(gtk, 1, x, y, GDK_CURRENT_TIME);
    return kNull;
  });

  // A press on one of the page's resize edges: the window follows the pointer until the button
  // is released. A maximized or fullscreen window has no edges.
  add(r, "window.startResize", Runs::Inline, [](const Args& args, const ShellCall& call) -> Result {
    auto edge = window_edge(args.string("edge"));
    if (!edge) return std::unexpected("not a window edge");
    const WindowGeometry state = call.window().geometry();
    if (state.maximized || state.fullscreen) return kNull;
    GtkWindow* gtk = gtk_of(call);
    gint x = 0, y = 0;
    if (pointer_position(gtk, x, y)) gtk_window_begin_resize_drag(gtk, *edge, 1, x, y, GDK_CURRENT_TIME);
    return kNull;
  });

  // A menu of the page has opened: the tooltip the engine shows for the element under the pointer
  // (its title) would cover it. Hidden until the pointer next moves onto a titled element.
  add(r, "window.hideTooltip", Runs::Inline, [](const Args&, const ShellCall& call) -> Result {
    GtkWidget* view = GTK_WIDGET(call.window().view());
    gtk_widget_set_has_tooltip(view, FALSE);
    gtk_widget_trigger_tooltip_query(view);
    return kNull;
  });

  add(r, "window.interceptClose", Runs::Inline, [](const Args& args, const ShellCall& call) -> Result {
    auto value = args.boolean("value");
    call.window().intercept_close = value;
    return kNull;
  });
}

// Gives each call one answer: an error for an unknown or non-inline name, the returned result, or
// whatever a deferring facility sends.
void run_shell_op(const bridge::Registry& ops, std::string_view op, const Json& args, const ShellCall& call) {
  const bridge::Command* command = ops.find(op);
  if (!command) return call.answer(std::unexpected(bridge::Registry::unknown_command_error(op)));
  // Every facility is registered inline: it uses the toolkit, which only the UI thread may.
  if (command->runs != Runs::Inline)
    return call.answer(std::unexpected("shell facility " + std::string(op) + " must run on the UI thread"));
  // The deferred flag is read only after the body has run, since the body sets it. A deferring
  // facility's return value is dropped, errors included, so it must report failures through the
  // answer it took.
  auto result = bridge::Registry::call(*command, op, args, call);
  // A facility that took the answer gives it itself.
  if (!call.deferred()) call.answer(result);
}

}  // namespace orvane::shell
