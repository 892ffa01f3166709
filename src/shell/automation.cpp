// WebDriver automation of the app's own web views. Compiled into test builds only.
#include <cstdlib>

#include "shell/application.hpp"
#include "shell/web_window.hpp"

namespace orvane::shell {

#ifdef ORVANE_AUTOMATION

namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto* app = static_cast<Application*>(data);
  WebWindow* window = app->automation_view_window();
  return window ? window->view() : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Orvane");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

}  // namespace

void Application::setup_automation() {
  // Only when started by the WebDriver service.
  if (!std::getenv("WEBKIT_INSPECTOR_SERVER")) return;
  automation_ = true;
  webkit_web_context_set_automation_allowed(context_, TRUE);
  g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
}

WebWindow* Application::automation_view_window() {
  // The first browsing context a session asks for is the main window; later ones are new windows.
  if (!automation_main_claimed_) {
    automation_main_claimed_ = true;
    if (WebWindow* main = find_window("main")) return main;
  }
  if (!new_window(std::nullopt, "")) return nullptr;
  std::string label = "orvane-" + std::to_string(window_counter_.load() - 1);
  return find_window(label);
}

#else

void Application::setup_automation() {}
WebWindow* Application::automation_view_window() { return nullptr; }

#endif

}  // namespace orvane::shell
