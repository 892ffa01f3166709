#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "lib/bridge/channel.hpp"
#include "lib/bridge/json.hpp"

namespace orvane::bridge {

// Thrown while reading a command's arguments; the dispatcher turns it into the argument error
// text and the command body never runs.
class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CallContext;

// Typed access to the named arguments of one call. Every accessor throws ArgumentError for a
// missing key or a value of the wrong type.
class Args {
 public:
  Args(std::string_view command, const Json& args, const CallContext& ctx)
      : command_(command), args_(args), ctx_(ctx) {}

  std::string string(std::string_view key) const;
  std::optional<std::string> optional_string(std::string_view key) const;  // null or absent -> nullopt
  std::string nullable_string_required(std::string_view key, bool& is_null) const;
  bool boolean(std::string_view key) const;
  std::uint32_t u32(std::string_view key) const;
  std::uint16_t u16(std::string_view key) const;
  double number(std::string_view key) const;
  const Json& object(std::string_view key) const;
  const Json& array(std::string_view key) const;
  const Json& value(std::string_view key) const;  // any JSON value, present
  ChannelPtr channel(std::string_view key) const;

  [[noreturn]] void fail(std::string_view key, std::string_view reason) const;
  const Json& raw() const { return args_; }

 private:
  const Json& require(std::string_view key) const;
  std::string_view command_;
  const Json& args_;
  const CallContext& ctx_;
};

}  // namespace orvane::bridge
