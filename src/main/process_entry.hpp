#pragma once
#include "lib/entry.hpp"

namespace orvane::app {

// How this process was started (see decide_entry): from ORVANE_ASKPASS_ID and the command line
// after the program name, both as UTF-8. On Windows both are read as UTF-16, so a prompt naming a
// host outside the ANSI code page arrives whole; `argv` is used on POSIX only.
EntryDecision process_entry(int argc, char** argv);

}  // namespace orvane::app
