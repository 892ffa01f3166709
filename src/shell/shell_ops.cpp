// The shell facilities the page reaches through window.__ORVANE__.shell(op, args).
#include <gtk/gtk.h>

#include "shell/application.hpp"
#include "shell/dialogs.hpp"
#include "shell/web_window.hpp"

namespace orvane::shell {

namespace {

std::string string_arg(const Json& args, const char* key, std::string fallback = {}) {
  if (args.is_object()) {
    auto it = args.find(key);
    if (it != args.end() && it->is_string()) return it->get<std::string>();
  }
  return fallback;
}

bool bool_arg(const Json& args, const char* key) {
  if (!args.is_object()) return false;
  auto it = args.find(key);
  return it != args.end() && it->is_boolean() && it->get<bool>();
}

// The open-URL facility hands only web and mail addresses to the system.
bool is_openable_url(std::string_view url) {
  return url.starts_with("https://") || url.starts_with("http://") || url.starts_with("mailto:");
}

}  // namespace

void Application::run_shell_op(WebWindow& window, const std::string& op, const Json& args, ReplyPtr reply) {
  GtkWindow* gtk = window.gtk_window();

  if (op == "openUrl") {
    std::string url = string_arg(args, "url");
    if (!is_openable_url(url)) return reply->err("Only web and mail addresses can be opened.");
    auto opened = open_with_system(url);
    return opened ? reply->ok(nullptr) : reply->err(opened.error());
  }
  if (op == "clipboardRead") {
    auto* boxed = new ReplyPtr(std::move(reply));
    gtk_clipboard_request_text(
        gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
        [](GtkClipboard*, const gchar* text, gpointer data) {
          std::unique_ptr<ReplyPtr> r(static_cast<ReplyPtr*>(data));
          (*r)->ok(text ? Json(text) : Json(nullptr));
        },
        boxed);
    return;
  }
  if (op == "clipboardWrite") {
    std::string text = string_arg(args, "text");
    if (!text.empty()) {
      GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
      gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
      gtk_clipboard_store(clipboard);
    }
    return reply->ok(nullptr);
  }
  if (op == "openFileDialog") {
    open_file_dialog(gtk, string_arg(args, "title", "Open"), string_arg(args, "defaultPath"),
                     [reply](std::optional<std::string> path) { reply->ok(path ? Json(*path) : Json(nullptr)); });
    return;
  }
  if (op == "confirm") {
    confirm_dialog(gtk, string_arg(args, "message"), string_arg(args, "title", "Orvane"),
                   string_arg(args, "okLabel", "OK"), [reply](bool ok) { reply->ok(ok); });
    return;
  }
  if (op == "window.show") {
    window.show();
    return reply->ok(nullptr);
  }
  if (op == "window.close") {
    reply->ok(nullptr);
    window.destroy();
    return;
  }
  if (op == "window.minimize") {
    gtk_window_iconify(gtk);
    return reply->ok(nullptr);
  }
  if (op == "window.toggleMaximize") {
    if (gtk_window_is_maximized(gtk))
      gtk_window_unmaximize(gtk);
    else
      gtk_window_maximize(gtk);
    return reply->ok(nullptr);
  }
  if (op == "window.isMaximized") return reply->ok(static_cast<bool>(gtk_window_is_maximized(gtk)));
  if (op == "window.setTitle") {
    gtk_window_set_title(gtk, string_arg(args, "title", "Orvane").c_str());
    return reply->ok(nullptr);
  }
  if (op == "window.setFocus") {
    window.focus();
    return reply->ok(nullptr);
  }
  if (op == "window.setTheme") {
    // GTK's dark preference is process-wide; it only styles our native dialogs.
    std::string theme = string_arg(args, "theme");
    if (GtkSettings* settings = gtk_settings_get_default())
      g_object_set(settings, "gtk-application-prefer-dark-theme", theme == "dark", nullptr);
    return reply->ok(nullptr);
  }
  if (op == "window.setFullscreen") {
    if (bool_arg(args, "value"))
      gtk_window_fullscreen(gtk);
    else
      gtk_window_unfullscreen(gtk);
    return reply->ok(nullptr);
  }
  if (op == "window.isFullscreen") return reply->ok(window.geometry().fullscreen);
  if (op == "window.setAlwaysOnTop") {
    gtk_window_set_keep_above(gtk, bool_arg(args, "value"));
    return reply->ok(nullptr);
  }
  if (op == "window.startDragging") {
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(gtk)));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer) {
      gint x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      gtk_window_begin_move_drag(gtk, 1, x, y, GDK_CURRENT_TIME);
    }
    return reply->ok(nullptr);
  }
  if (op == "window.interceptClose") {
    window.intercept_close = bool_arg(args, "value");
    return reply->ok(nullptr);
  }
  reply->err("unknown shell facility " + op);
}

}  // namespace orvane::shell
