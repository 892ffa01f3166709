/*
 * Keeps the commands by name and runs them, turning failures into error text. A call by name looks
 * the command up and passes it to the static overload, which a caller already holding a Command
 * can use directly.
 */
#include "lib/bridge/registry.hpp"

#include <exception>

namespace orvane::bridge {

void Registry::add(std::string name, Runs runs, Handler handler) {
  // Adding a name again replaces the earlier command.
  commands_.insert_or_assign(std::move(name), Command{runs, std::move(handler)});
}

// The pointer stays valid while other commands are added, because map entries do not move.
const Command* Registry::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

std::string Registry::unknown_command_error(std::string_view name) {
  return "command " + std::string(name) + " not found";
}

Result Registry::call(std::string_view name, const Json& args, const CallContext& ctx) const {
  const Command* command = find(name);
  if (!command) return std::unexpected(unknown_command_error(name));
  return call(*command, name, args, ctx);
}

Result Registry::call(const Command& command, std::string_view name, const Json& args, const CallContext& ctx) {
  // Null is refused here as well, so even a command without parameters needs an object.
  if (!args.is_object())
    return std::unexpected("invalid args for command `" + std::string(name) + "`: expected a JSON object, found " +
                           std::string(args.type_name()));
  try {
    // Args only refers to name, args and ctx and is gone once the handler returns, so a handler
    // must copy whatever it keeps for later.
    return command.handler(Args(name, args, ctx), ctx);
  } catch (const ArgumentError& e) {
    return std::unexpected(std::string(e.what()));
  } catch (const std::exception& e) {
    // A command never ends the process; an unexpected failure becomes its error text.
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace orvane::bridge
