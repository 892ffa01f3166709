/* WebKit's own floor for key -> screen: a bare GTK window with a WebKitGTK view whose page
 * answers the terminal latency harness without any terminal behind it. It draws the green
 * "prompt" block at once, then paints the magenta block on the key "a" and erases it on "b",
 * straight from the keydown handler, once the line that starts the harness's key loop has been
 * typed. Typed lines that redirect to a marker file ("... > FILE",
 * "touch FILE") create that file with a 36 x 120 "stty size", as the harness expects of a shell. Run it under
 * term-latency like any terminal:
 *
 *   term-latency --label floor build/h-perf/bench/key_floor
 *
 * KEY_FLOOR_POLICY=always|never picks WebKit's hardware-acceleration policy (default: WebKit's
 * own); KEY_FLOOR_CANVAS=1 paints the block into a 2D canvas instead of toggling a DOM element,
 * as a canvas terminal renderer would. */
#include <gtk/gtk.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char kPage[] =
    "<!doctype html><html><body style='margin:0;background:#1e1e2e'>"
    "<div style='position:absolute;left:0;top:0;width:110px;height:20px;background:#00ff00'></div>"
    "<div id=b style='position:absolute;left:0;top:24px;width:400px;height:54px;background:#ff00ff;"
    "visibility:hidden'></div>"
    "<canvas id=c width=400 height=54 style='position:absolute;left:0;top:24px'></canvas>"
    "<script>"
    "const canvas = location.hash === '#canvas';"
    "const b = document.getElementById('b'), g = document.getElementById('c').getContext('2d');"
    "let line = '', armed = false;"
    "addEventListener('keydown', (e) => {"
    "  if (e.key === 'Enter') {"
    "    armed = line.includes('keyecho');"
    "    window.webkit.messageHandlers.line.postMessage(line); line = ''; return;"
    "  }"
    "  if (!armed) { if (e.key.length === 1) line += e.key; return; }"
    "  if (e.key !== 'a' && e.key !== 'b') return;"
    "  const on = e.key === 'a';"
    "  if (!canvas) { b.style.visibility = on ? 'visible' : 'hidden'; return; }"
    "  if (on) { g.fillStyle = '#ff00ff'; g.fillRect(0, 0, 400, 54); } else g.clearRect(0, 0, 400, 54);"
    "});"
    "</script></body></html>";

static void on_line(WebKitUserContentManager* content, WebKitJavascriptResult* result, gpointer data) {
  (void)content;
  (void)data;
  char* line = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  const char* path = strstr(line, "> ");
  if (path)
    path += 2;
  else if (strncmp(line, "touch ", 6) == 0)
    path = line + 6;
  if (path) g_file_set_contents(path, "36 120\n", -1, NULL);
  g_free(line);
}

static void on_load(WebKitWebView* view, WebKitLoadEvent event, gpointer window) {
  (void)view;
  if (event == WEBKIT_LOAD_FINISHED) gtk_widget_show_all(GTK_WIDGET(window));
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Key floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1180, 740);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "line");
  g_signal_connect(content, "script-message-received::line", G_CALLBACK(on_line), NULL);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  const char* policy = getenv("KEY_FLOOR_POLICY");
  if (policy) {
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    webkit_settings_set_hardware_acceleration_policy(settings, strcmp(policy, "never") == 0
                                                                   ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
                                                                   : WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  }
  const char* canvas = getenv("KEY_FLOOR_CANVAS");
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), window);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage,
                            canvas && strcmp(canvas, "1") == 0 ? "about:blank#canvas" : "about:blank");
  gtk_main();
  return 0;
}
