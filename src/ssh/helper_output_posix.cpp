#include <signal.h>

#include "ssh/helper_output.hpp"

namespace orvane::ssh {

// A write to a pipe whose reader is gone then fails instead of ending the process.
void prepare_helper_output() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace orvane::ssh
