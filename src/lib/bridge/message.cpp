/*
 * Turns the text of a page message into a typed Message or the error text to answer with. The text
 * goes through the depth-limited reader, then the kind is checked, then the name is taken from
 * "op" or "cmd" depending on it.
 */
#include "lib/bridge/message.hpp"

#include "lib/bridge/json_reader.hpp"

namespace orvane::bridge {

namespace {

// The pointer refers into object and is null for both a missing member and one that is not a
// string.
const Json* string_member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? &*it : nullptr;
}

}  // namespace

std::expected<Message, std::string> decode_message(std::string_view text) {
  auto parsed = read_json(text);
  if (!parsed) {
    // Only the depth error is passed on; the parser's other details are replaced by the general
    // text.
    if (parsed.error() == json_too_deep_error()) return std::unexpected("invalid bridge message: " + parsed.error());
    return std::unexpected("invalid bridge message: expected a JSON object with a kind");
  }
  Json& request = *parsed;
  const Json* kind = request.is_object() ? string_member(request, "kind") : nullptr;
  if (!kind) return std::unexpected("invalid bridge message: expected a JSON object with a kind");

  Json args;
  // Moving avoids copying a possibly large value. It leaves the other members in place, so kind
  // stays valid and op and cmd can still be looked up.
  if (auto it = request.find("args"); it != request.end()) args = std::move(*it);
  if (*kind == "shell") {
    const Json* op = string_member(request, "op");
    if (!op) return std::unexpected("invalid shell request");
    return Message{Message::Kind::Shell, op->get<std::string>(), std::move(args)};
  }
  const Json* cmd = string_member(request, "cmd");
  if (*kind != "invoke" || !cmd) return std::unexpected("invalid bridge message: expected a command name");
  return Message{Message::Kind::Invoke, cmd->get<std::string>(), std::move(args)};
}

}  // namespace orvane::bridge
