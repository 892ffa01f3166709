/*
 * Checks the JSON reader's nesting limit and error texts, and how the bridge's message decoder
 * builds on them. Small generators produce documents of an exact depth, used both at the limit and
 * far beyond it. The message tests then feed whole texts to decode_message and compare the
 * complete error string, since that text is the answer given to the page.
 */
#include "lib/bridge/json_reader.hpp"

#include <gtest/gtest.h>

#include "lib/bridge/message.hpp"

namespace orvane {
namespace {

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Builds one object inside another around the number 1: depth 2 gives {"a":{"a":1}}.
std::string nested_objects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += R"({"a":)";
  text += "1";
  text += std::string(depth, '}');
  return text;
}

TEST(ReadJson, AcceptsTheDeepestAllowedDocument) {
  auto arrays = read_json(nested_arrays(kMaxJsonDepth));
  ASSERT_TRUE(arrays) << arrays.error();
  auto objects = read_json(nested_objects(kMaxJsonDepth));
  ASSERT_TRUE(objects) << objects.error();
  // The generated text has no blanks and dump prints compactly, so equal sizes show that no level
  // was lost.
  EXPECT_EQ(objects->dump().size(), nested_objects(kMaxJsonDepth).size());
}

TEST(ReadJson, RefusesOneLevelMore) {
  // One bracket more than the 128 allowed. Together with the test above, this pins the limit from
  // both sides.
  auto r = read_json(nested_arrays(kMaxJsonDepth + 1));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), json_too_deep_error());
}

TEST(ReadJson, ReportsSyntaxErrorsWithoutTheExceptionPrefix) {
  auto r = read_json("{not json");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("parse error at line 1")) << r.error();
  // Empty input and text after a complete value are errors too, so a document must fill the whole
  // input.
  EXPECT_FALSE(read_json(""));
  EXPECT_FALSE(read_json("[1] trailing"));
}

// A hostile page sends a message whose arguments nest 100,000 levels deep: the bridge answers
// with an error instead of overflowing the stack while parsing, copying or freeing it.
struct DeepMessage {
  const char* name;
  std::string text;
};

class DeepBridgeMessage : public ::testing::TestWithParam<DeepMessage> {};

TEST_P(DeepBridgeMessage, IsRefusedWithAClearError) {
  auto decoded = bridge::decode_message(GetParam().text);
  ASSERT_FALSE(decoded);
  // The depth error keeps its own text behind the prefix, unlike other parse failures, which get a
  // general message.
  EXPECT_EQ(decoded.error(), "invalid bridge message: " + json_too_deep_error());
}

// Far above the limit, so a reader that built the whole value before checking its depth would not
// go unnoticed.
constexpr std::size_t kHostileDepth = 100'000;

// The position of the deep part must not matter. "UnclosedArrays" is not even valid JSON, but the
// depth error comes first because parsing stops at bracket 129. "BeforeTheKind" puts the arguments
// ahead of the kind, so the refusal cannot depend on the kind having been read.
INSTANTIATE_TEST_SUITE_P(
    Shapes, DeepBridgeMessage,
    ::testing::Values(
        DeepMessage{"ArraysInArgs",
                    R"({"kind":"invoke","cmd":"pty_write","args":)" + nested_arrays(kHostileDepth) + "}"},
        DeepMessage{"ObjectsInArgs",
                    R"({"kind":"invoke","cmd":"settings_save","args":)" + nested_objects(kHostileDepth) + "}"},
        DeepMessage{"ShellRequest", R"({"kind":"shell","op":"openUrl","args":)" + nested_arrays(kHostileDepth) + "}"},
        DeepMessage{"UnclosedArrays", std::string(kHostileDepth, '[')},
        DeepMessage{"BeforeTheKind", R"({"args":)" + nested_arrays(kHostileDepth) + R"(,"kind":"invoke"})"}),
    [](const auto& info) { return std::string(info.param.name); });

struct MessageCase {
  const char* name;
  std::string text;
  std::string error;  // empty: decodes
};

class BridgeMessageShape : public ::testing::TestWithParam<MessageCase> {};

TEST_P(BridgeMessageShape, DecodesOrNamesTheProblem) {
  auto decoded = bridge::decode_message(GetParam().text);
  // An empty expected error marks a message that must decode; its content is checked in a separate
  // test below.
  if (GetParam().error.empty()) {
    ASSERT_TRUE(decoded) << decoded.error();
  } else {
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), GetParam().error);
  }
}

// Text that is not JSON, a value that is not an object and a kind that is not a string share one
// answer. An unknown kind is refused even with a valid cmd, and gets the same text as an invoke
// whose cmd is unusable.
INSTANTIATE_TEST_SUITE_P(
    Cases, BridgeMessageShape,
    ::testing::Values(
        MessageCase{"Invoke", R"({"kind":"invoke","cmd":"app_info","args":{}})", ""},
        MessageCase{"InvokeWithoutArgs", R"({"kind":"invoke","cmd":"app_info"})", ""},
        MessageCase{"Shell", R"({"kind":"shell","op":"openUrl","args":{"url":"https://x"}})", ""},
        MessageCase{"NotJson", "{kind", "invalid bridge message: expected a JSON object with a kind"},
        MessageCase{"NotAnObject", "[1]", "invalid bridge message: expected a JSON object with a kind"},
        MessageCase{"KindNotAString", R"({"kind":1})", "invalid bridge message: expected a JSON object with a kind"},
        MessageCase{"ShellWithoutOp", R"({"kind":"shell"})", "invalid shell request"},
        MessageCase{"OtherKind", R"({"kind":"eval","cmd":"x"})", "invalid bridge message: expected a command name"},
        MessageCase{"CmdNotAString", R"({"kind":"invoke","cmd":7})",
                    "invalid bridge message: expected a command name"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BridgeMessage, KeepsTheArguments) {
  auto decoded = bridge::decode_message(R"({"kind":"invoke","cmd":"pty_resize","args":{"id":3,"cols":80}})");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->kind, bridge::Message::Kind::Invoke);
  EXPECT_EQ(decoded->name, "pty_resize");
  // Compares parsed values, so the spacing of the text plays no part.
  EXPECT_EQ(decoded->args, Json::parse(R"({"id":3,"cols":80})"));
  auto bare = bridge::decode_message(R"({"kind":"invoke","cmd":"app_info"})");
  ASSERT_TRUE(bare);
  // Absent arguments decode to null, not to an empty object, and are no error at this stage.
  EXPECT_TRUE(bare->args.is_null());
}

}  // namespace
}  // namespace orvane
