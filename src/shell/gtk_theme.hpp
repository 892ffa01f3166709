#pragma once
#include <functional>
#include <optional>

namespace orvane::shell {

// GTK's dark preference styles only what GTK draws for the app: the native dialogs and, in the
// web views, a select's menu and a tooltip. Switching it makes GTK reload its theme, which takes
// the UI thread for over 10 ms, and every window's start-up asks for it. So the page's wish is
// kept, and made GTK's when one of those is about to show.
class GtkThemePreference {
 public:
  explicit GtkThemePreference(std::function<void(bool dark)> apply) : apply_(std::move(apply)) {}

  void want(bool dark) { wanted_ = dark; }

  // Called before GTK draws something of ours; switches only when the wish differs from GTK's.
  void before_gtk_draws() {
    if (!wanted_ || wanted_ == applied_) return;
    applied_ = wanted_;
    apply_(*wanted_);
  }

 private:
  std::function<void(bool)> apply_;
  std::optional<bool> wanted_;
  std::optional<bool> applied_;  // unknown at first: the desktop's own settings may prefer dark
};

// The process's one, over GtkSettings (the preference is process-wide). UI thread only.
GtkThemePreference& gtk_theme_preference();

}  // namespace orvane::shell
