#include "main/host_state.hpp"

#include "shell/application.hpp"

namespace orvane::app {

HostState::HostState(shell::Application& shell) : shell_(shell) {}

HostState::~HostState() = default;

void HostState::window_destroyed(const std::string&) {}

void HostState::application_exit() {}

}  // namespace orvane::app
