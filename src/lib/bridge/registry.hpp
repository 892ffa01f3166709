#pragma once
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "lib/bridge/args.hpp"
#include "lib/bridge/channel.hpp"
#include "lib/bridge/json.hpp"

namespace orvane::bridge {

// What a command needs to know about its caller.
class CallContext {
 public:
  virtual ~CallContext() = default;
  // The label of the window whose UI made the call ("main", "orvane-1", ...).
  virtual const std::string& window_label() const = 0;
  // Resolves a channel argument value (as the UI encodes it) to a channel to that caller;
  // nullptr when the value is not a channel.
  virtual ChannelPtr channel(const Json& value) const = 0;
};

using Result = std::expected<Json, std::string>;
using Handler = std::function<Result(const Args& args, const CallContext& ctx)>;

// Inline commands run on the UI thread one at a time in arrival order; task commands run on the
// thread pool and may overlap; serial commands run on the thread pool too, but one at a time in
// arrival order (file work whose order matters, such as a save followed by a newer save).
enum class Runs { Inline, Task, Serial };

struct Command {
  Runs runs;
  Handler handler;
};

class Registry {
 public:
  void add(std::string name, Runs runs, Handler handler);
  const Command* find(std::string_view name) const;

  // Runs the command body with the arguments: the argument error for a non-object or an
  // unreadable argument, the unknown-command error for a name not registered. Never throws.
  Result call(std::string_view name, const Json& args, const CallContext& ctx) const;
  static Result call(const Command& command, std::string_view name, const Json& args, const CallContext& ctx);

  static std::string unknown_command_error(std::string_view name);

 private:
  std::map<std::string, Command, std::less<>> commands_;
};

}  // namespace orvane::bridge
