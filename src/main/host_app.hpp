#pragma once

namespace orvane::app {

// Runs the terminal application: hands over to a running instance, or starts the host, its
// windows and its event loop. Returns the process exit status.
int run_host_application(int argc, char** argv);

}  // namespace orvane::app
