#include "shell/window_icon.hpp"

#include <gtk/gtk.h>

#include <string>

extern "C" void orvane_icons_register_resource(void);

namespace orvane::shell {

namespace {

// The PNGs are laid out as in the hicolor theme, so the theme finds them under the icon name too.
constexpr char kIconResourcePath[] = "/app/orvane/icons";
constexpr int kIconSizes[] = {16, 32, 48, 64, 128};

}  // namespace

void use_program_icon() {
  static const bool done = [] {
    orvane_icons_register_resource();
    gtk_icon_theme_add_resource_path(gtk_icon_theme_get_default(), kIconResourcePath);
    // Naming the default icon drops a default list set before it, so the name comes first.
    gtk_window_set_default_icon_name(kProgramIconName);
    GList* icons = nullptr;
    for (int size : kIconSizes) {
      std::string path = std::string(kIconResourcePath) + "/" + std::to_string(size) + "x" + std::to_string(size) +
                         "/apps/" + kProgramIconName + ".png";
      if (GdkPixbuf* icon = gdk_pixbuf_new_from_resource(path.c_str(), nullptr)) icons = g_list_append(icons, icon);
    }
    gtk_window_set_default_icon_list(icons);
    g_list_free_full(icons, g_object_unref);
    return true;
  }();
  (void)done;
}

}  // namespace orvane::shell
