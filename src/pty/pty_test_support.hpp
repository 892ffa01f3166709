/*
 * Starts sessions for tests: a spec is built, spawned through the given PtyManager, and returned
 * with the two channels it reports to.
 */
#pragma once
// Helpers for tests that run real processes in real terminals.
#include <memory>
#include <string>
#include <vector>

#include "pty/pty_manager.hpp"
#include "pty/recording_channel.hpp"

namespace orvane::pty::testing {

// Each Run creates its own channels, so sessions started side by side do not mix their messages.
struct Run {
  std::shared_ptr<RecordingChannel> data = std::make_shared<RecordingChannel>();
  std::shared_ptr<RecordingChannel> exit = std::make_shared<RecordingChannel>();
  std::expected<SessionId, std::string> id;
};

inline PtySpec make_spec(std::string command, std::vector<std::string> args = {}, std::uint16_t cols = 80,
                         std::uint16_t rows = 24) {
  PtySpec spec;
  spec.command = std::move(command);
  spec.args = std::move(args);
  spec.cols = cols;
  spec.rows = rows;
  return spec;
}

// A failed spawn is not asserted here; the caller must check run.id.
inline Run start(PtyManager& manager, const PtySpec& spec, std::string owner = "main") {
  Run run;
  run.id = manager.spawn(spec, std::move(owner), run.data, run.exit);
  return run;
}

inline Run start_sh(PtyManager& manager, std::string script, std::string owner = "main") {
  return start(manager, make_spec("sh", {"-c", std::move(script)}), std::move(owner));
}

}  // namespace orvane::pty::testing
