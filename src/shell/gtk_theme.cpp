#include "shell/gtk_theme.hpp"

#include <gtk/gtk.h>

namespace orvane::shell {

GtkThemePreference& gtk_theme_preference() {
  static GtkThemePreference preference([](bool dark) {
    if (GtkSettings* settings = gtk_settings_get_default())
      g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
  });
  return preference;
}

}  // namespace orvane::shell
