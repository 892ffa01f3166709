#include "lib/bridge/json_reader.hpp"

#include <utility>

namespace orvane {

namespace {

// The library's DOM builder behind a depth counter: every event is passed on, and opening one
// container more than the limit allows stops the parse at once.
class DepthLimitedBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  explicit DepthLimitedBuilder(Json& root) : dom_(root, /*allow_exceptions=*/false) {}

  std::string error;

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(number_integer_t v) { return dom_.number_integer(v); }
  bool number_unsigned(number_unsigned_t v) { return dom_.number_unsigned(v); }
  bool number_float(number_float_t v, const string_t& s) { return dom_.number_float(v, s); }
  bool string(string_t& v) { return dom_.string(v); }
  bool binary(binary_t& v) { return dom_.binary(v); }
  bool key(string_t& v) { return dom_.key(v); }
  bool start_object(std::size_t n) { return enter() && dom_.start_object(n); }
  bool end_object() { return leave() && dom_.end_object(); }
  bool start_array(std::size_t n) { return enter() && dom_.start_array(n); }
  bool end_array() { return leave() && dom_.end_array(); }

  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& ex) {
    error = ex.what();
    // "[json.exception.parse_error.101] parse error at ..." -> "parse error at ..."
    if (auto end = error.find("] "); error.starts_with("[json.exception.") && end != std::string::npos)
      error.erase(0, end + 2);
    return dom_.parse_error(position, token, ex);
  }

 private:
  bool enter() {
    if (depth_ == kMaxJsonDepth) {
      error = json_too_deep_error();
      return false;
    }
    ++depth_;
    return true;
  }
  bool leave() {
    --depth_;
    return true;
  }

  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  std::size_t depth_ = 0;
};

}  // namespace

std::string json_too_deep_error() { return "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"; }

std::expected<Json, std::string> read_json(std::string_view text) {
  Json root;
  DepthLimitedBuilder builder(root);
  bool ok = false;
  try {
    ok = Json::sax_parse(text, &builder);
  } catch (const Json::exception& e) {
    // The builder reports errors by value; this is only a guard for the library's own throws.
    builder.error = e.what();
  }
  if (!ok) return std::unexpected(builder.error.empty() ? std::string("invalid JSON") : builder.error);
  return root;
}

}  // namespace orvane
