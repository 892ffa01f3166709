/*
 * Queues each callable as a one-shot GLib idle source at default priority; the heap copy is freed
 * with the source, run or not.
 */
#include "shell/ui_thread.hpp"

#include <glib.h>

namespace orvane::shell {

void post_to_ui(std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace orvane::shell
