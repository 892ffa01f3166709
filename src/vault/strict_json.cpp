/*
 * Parses JSON in two passes: an event pass that builds no document but refuses repeated keys and
 * deep nesting, then an ordinary parse that builds the value. The first pass keeps a stack of open
 * containers and the path to the current place, and asks the caller's predicate about each object
 * as it opens. The remaining functions word the type errors for code that reads the parsed values.
 */
#include "vault/strict_json.hpp"

#include <set>

#include "lib/bridge/json_reader.hpp"

namespace orvane::vault {

namespace {

// A pass over the document that only looks for repeated keys in record objects.
class DuplicateFinder final : public nlohmann::json_sax<Json> {
 public:
  // Keeps a reference, so the predicate must outlive the finder; parse_strict holds both for the
  // whole pass.
  explicit DuplicateFinder(const std::function<bool(const JsonPath&)>& record) : record_(record) {}
  std::string error;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }

  bool start_object(std::size_t) override {
    if (!open()) return false;
    // The path already includes this object's own key or index, and is empty for the root. The
    // answer is stored in the frame, so the predicate is asked once per object.
    frames_.push_back(Frame{true, record_(path_), {}, 0});
    return true;
  }
  bool key(string_t& key) override {
    Frame& frame = frames_.back();
    // Keys are collected only for records; other objects may repeat theirs. Returning false makes
    // sax_parse stop at once.
    if (frame.record && !frame.keys.insert(key).second) {
      error = "duplicate field `" + key + "`";
      return false;
    }
    path_.push_back(key);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    if (!open()) return false;
    frames_.push_back(Frame{false, false, {}, 0});
    return true;
  }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    error = ex.what();
    // "[json.exception.parse_error.101] parse error at ..." -> "parse error at ..."
    if (auto end = error.find("] "); error.starts_with("[json.exception.") && end != std::string::npos)
      error.erase(0, end + 2);
    return false;
  }

 private:
  struct Frame {
    bool object;
    bool record;
    std::set<std::string> keys;
    std::size_t next_index;
  };

  // Called before a value: inside an array the value gets the next index on the path.
  void enter_value() {
    // Built in place: GCC 12 mistakes a moved-in variant for an uninitialised string here.
    if (!frames_.empty() && !frames_.back().object)
      path_.emplace_back(std::in_place_index<1>, frames_.back().next_index++);
  }
  // Called after a complete value: drop its key or index.
  void leave_value() {
    // Each value takes off the one path entry its key or index added; the root added none. In
    // {"a":[5,6]}, the 5 adds and drops index 0, the 6 does so with index 1, and the closing
    // bracket drops "a".
    if (!frames_.empty()) path_.pop_back();
  }
  bool value() {
    enter_value();
    leave_value();
    return true;
  }
  bool open() {
    enter_value();
    // Counts the containers already open, so with a limit of 128 the 128th level opens and the
    // 129th is refused.
    if (frames_.size() >= kMaxJsonDepth) {
      error = "recursion limit exceeded";
      return false;
    }
    return true;
  }
  bool close() {
    // The frame goes first, so that leave_value sees the parent and can tell whether this was the
    // root.
    frames_.pop_back();
    leave_value();
    return true;
  }

  const std::function<bool(const JsonPath&)>& record_;
  JsonPath path_;
  std::vector<Frame> frames_;
};

}  // namespace

std::expected<Json, std::string> parse_strict(std::string_view text,
                                              const std::function<bool(const JsonPath&)>& record) {
  DuplicateFinder finder(record);
  // A refusal by the finder and a syntax error both end here, each having set finder.error.
  if (!Json::sax_parse(text, &finder)) return std::unexpected(finder.error);
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    // By default dump throws on invalid UTF-8; with replace, an error message can be built for
    // such a string too. The quotes and escapes come from dump.
    case Json::value_t::string: return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

// For the text "22" where i64 is expected, this gives: invalid type: string "22", expected i64.
std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

}  // namespace orvane::vault
