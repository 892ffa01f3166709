#pragma once
#include <string>

namespace orvane::shell {
class Application;
}

namespace orvane::app {

// Everything the commands work on, created at start-up in order and alive until exit.
class HostState {
 public:
  explicit HostState(shell::Application& shell);
  ~HostState();
  HostState(const HostState&) = delete;
  HostState& operator=(const HostState&) = delete;

  void window_destroyed(const std::string& label);
  void application_exit();

 private:
  shell::Application& shell_;
};

}  // namespace orvane::app
