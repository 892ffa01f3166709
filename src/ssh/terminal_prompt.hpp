#pragma once
#include <optional>
#include <string_view>

#include "credentials/secret_buffer.hpp"

namespace orvane::ssh {

// Asks the user in the client's own terminal (/dev/tty), as the client does when it has no
// password helper: writes `prompt`, reads one line with echo off, and ends the line. Nothing
// when the process has no terminal or the input ends before anything was typed.
std::optional<credentials::SecretText> ask_on_terminal(std::string_view prompt);

}  // namespace orvane::ssh
