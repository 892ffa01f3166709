/*
 * Asks the user for a confirmation, a file or a yes/no answer through GTK dialogs. The
 * confirmation and the file chooser return as soon as they are shown and later hand the answer to
 * a callback from the main loop. That callback is moved to the heap and tied to the dialog object,
 * which frees it. The yes/no question instead blocks its caller until it is answered.
 */
#include "shell/dialogs.hpp"

#include <filesystem>

#include "shell/gtk_theme.hpp"

namespace orvane::shell {

void confirm_dialog(GtkWindow* parent, const std::string& message, const std::string& title,
                    const std::string& ok_label, std::function<void(bool)> done) {
  gtk_theme_preference().before_gtk_draws();
  // The text goes through "%s", so a percent sign in the message is shown as it is.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), "Cancel", GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), ok_label.c_str(), GTK_RESPONSE_OK);
  // Enter cancels unless the user moves to the other button.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  auto* callback = new std::function<void(bool)>(std::move(done));
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        // Only the OK button gives true; Cancel, Escape and closing the dialog give false. The
        // callback is then swapped for an empty one, so a second response could not report twice.
        auto* cb = static_cast<std::function<void(bool)>*>(data);
        (*cb)(response == GTK_RESPONSE_OK);
        *cb = [](bool) {};
        gtk_widget_destroy(GTK_WIDGET(d));
      }),
      callback, [](gpointer data, GClosure*) { delete static_cast<std::function<void(bool)>*>(data); },
      GConnectFlags(0));
  gtk_widget_show(dialog);
}

void open_file_dialog(GtkWindow* parent, const std::string& title, const std::string& default_path,
                      std::function<void(std::optional<std::string>)> done) {
  gtk_theme_preference().before_gtk_draws();
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), FALSE);
  // A folder opens itself and an existing file is preselected. For a missing "/home/a/new.txt" the
  // chooser opens in "/home/a"; a missing bare "new.txt" has no parent and sets nothing. With
  // `ec`, a failed lookup counts as no instead of throwing.
  if (!default_path.empty()) {
    std::filesystem::path p(default_path);
    std::error_code ec;
    if (std::filesystem::is_directory(p, ec))
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), p.c_str());
    else if (std::filesystem::exists(p, ec))
      gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), p.c_str());
    else if (p.has_parent_path())
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), p.parent_path().c_str());
  }
  using Done = std::function<void(std::optional<std::string>)>;
  g_object_set_data_full(G_OBJECT(chooser), "orvane-done", new Done(std::move(done)),
                         [](gpointer data) { delete static_cast<Done*>(data); });
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer) {
                     auto* cb = static_cast<Done*>(g_object_get_data(G_OBJECT(d), "orvane-done"));
                     // Stays empty on cancel, or when the choice has no local file name.
                     std::optional<std::string> path;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
                         path = name;
                         g_free(name);
                       }
                     }
                     (*cb)(path);
                     // Drops the reference held since creation. It comes after the call because
                     // the chooser owns `cb`.
                     g_object_unref(d);
                   }),
                   nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

bool ask_yes_no(const std::string& title, const std::string& question) {
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "%s",
                                             question.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  // Pending events are run after this so that the dialog leaves the screen before the caller goes
  // on.
  gtk_widget_destroy(dialog);
  while (gtk_events_pending()) gtk_main_iteration();
  return response == GTK_RESPONSE_YES;
}

}  // namespace orvane::shell
