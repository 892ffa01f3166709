#pragma once
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

namespace orvane::shell {

// A modal warning box with OK and "Cancel"; `done(true)` for OK. Non-blocking.
void confirm_dialog(GtkWindow* parent, const std::string& message, const std::string& title,
                    const std::string& ok_label, std::function<void(bool)> done);

// A single-file open dialog (no folders); `done(path)` or nullopt when cancelled. Non-blocking.
void open_file_dialog(GtkWindow* parent, const std::string& title, const std::string& default_path,
                      std::function<void(std::optional<std::string>)> done);

// A blocking Yes/No question in its own main loop, for processes without a window.
bool ask_yes_no(const std::string& title, const std::string& question);

}  // namespace orvane::shell
