#pragma once
#include <optional>
#include <span>
#include <string>

namespace orvane {

// How the process was started: as the terminal application, or by the OpenSSH client as its
// password helper (one prompt to answer, then exit).
struct EntryDecision {
  enum class Mode { Application, PasswordHelper };
  Mode mode = Mode::Application;
  std::string askpass_id;  // the ORVANE_ASKPASS_ID value (helper mode only)
  std::string prompt;      // the single prompt argument, or "" when there is none (helper mode only)
};

// `askpass_id` is the raw value of ORVANE_ASKPASS_ID (nullopt when unset); a value that is not
// valid UTF-8 counts as unset. `args` are the command-line arguments after the program name.
EntryDecision decide_entry(const std::optional<std::string>& askpass_id, std::span<const std::string> args);

}  // namespace orvane
