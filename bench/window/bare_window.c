/* The reference for start-up and memory figures: a plain GTK window with a WebKitGTK view
 * showing a small page, shown as soon as the page has loaded.
 *   ../shared/bench/term-startup build/bench/bench/bare_window   (exec -> window, -> page drawn) */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static void on_load(WebKitWebView* view, WebKitLoadEvent event, gpointer window) {
  (void)view;
  if (event == WEBKIT_LOAD_FINISHED) gtk_widget_show_all(GTK_WIDGET(window));
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 1180, 740);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), window);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  /* The green block is the one the harness's term-startup waits for as a terminal's prompt, so it
   * times this page's first paint the same way. */
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                            "<!doctype html><html><body style='background:#1e1e2e;color:#cdd6f4'>"
                            "<div style='background:#00ff00;width:240px;height:24px'></div>"
                            "<h1>Bare window</h1></body></html>",
                            "about:blank");
  gtk_main();
  return 0;
}
