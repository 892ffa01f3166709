#pragma once
#include <expected>
#include <string>
#include <string_view>

#include "lib/bridge/json.hpp"

namespace orvane::bridge {

// One message from the page: a command call ({"kind":"invoke","cmd":name,"args":{...}}) or a
// shell facility request ({"kind":"shell","op":name,"args":{...}}). `args` is null when absent;
// the command's own argument reading judges it.
struct Message {
  enum class Kind { Invoke, Shell };
  Kind kind;
  std::string name;
  Json args;
};

// Reads the text the page sent. Fails with the text to answer the page with: not JSON, nested
// too deep, or not of the shape above.
std::expected<Message, std::string> decode_message(std::string_view text);

}  // namespace orvane::bridge
