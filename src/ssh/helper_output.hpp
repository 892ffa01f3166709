#pragma once
// Readies standard output for the password helper's answer (helper_output_posix.cpp,
// helper_output_windows.cpp): a client that went away must not end the process, and the answer
// must reach the client byte for byte.
namespace orvane::ssh {

void prepare_helper_output();

}  // namespace orvane::ssh
