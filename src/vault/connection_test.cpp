/*
 * Checks how connections are read from JSON and written back, together with the id comparison and
 * the timestamp. The first tests follow a value through connection_from_json and to_json, and a
 * table of bad inputs pins the exact error texts. Changing a message, a default or the key order
 * therefore fails here.
 */
#include "vault/connection.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "vault/vault_file.hpp"

namespace orvane::vault {
namespace {

// The input is deliberately out of order and lacks extraArguments, which comes back as an empty
// string. Alpha precedes zeta because uppercase letters have lower byte values. Inside zeta, b
// stays before a: only the outer unknown keys are sorted, and nested values keep their order.
TEST(Connection, KeysAreWrittenInFixedOrderWithUnknownKeysLast) {
  auto read = connection_from_json(Json::parse(
      R"({"zeta": {"b": 1, "a": [true]}, "user": "u", "id": "ID1", "Alpha": 7, "port": 2222, "lastConnected": null,
          "tags": ["x", "y"], "auth": "identityFile", "identityFile": "~/.ssh/k", "host": "h", "name": "n"})"));
  ASSERT_TRUE(read) << read.error();
  EXPECT_FALSE(read->last_connected);
  EXPECT_EQ(pretty(to_json(*read)),
            "{\n"
            "  \"auth\": \"identityFile\",\n"
            "  \"extraArguments\": \"\",\n"
            "  \"host\": \"h\",\n"
            "  \"id\": \"ID1\",\n"
            "  \"identityFile\": \"~/.ssh/k\",\n"
            "  \"name\": \"n\",\n"
            "  \"port\": 2222,\n"
            "  \"tags\": [\n"
            "    \"x\",\n"
            "    \"y\"\n"
            "  ],\n"
            "  \"user\": \"u\",\n"
            "  \"Alpha\": 7,\n"
            "  \"zeta\": {\n"
            "    \"b\": 1,\n"
            "    \"a\": [\n"
            "      true\n"
            "    ]\n"
            "  }\n"
            "}");
}

// Only the id is required. Empty tags are still written, as an empty array, while an unset
// lastConnected removes its key altogether.
TEST(Connection, DefaultsAndLastConnected) {
  auto read = connection_from_json(Json::parse(R"({"id": "A", "lastConnected": "2025-03-01T09:30:00Z"})"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->port, 22);
  EXPECT_EQ(read->auth, AuthKind::Automatic);
  EXPECT_TRUE(read->tags.empty());
  Json j = to_json(*read);
  EXPECT_EQ(j["lastConnected"], "2025-03-01T09:30:00Z");
  EXPECT_EQ(j["tags"], Json::array());
  read->last_connected.reset();
  EXPECT_FALSE(to_json(*read).contains("lastConnected"));
}

// One refused input: name becomes the test's suffix, so it may hold only letters, digits and
// underscores, and error is the whole expected message, not a part of it.
struct BadCase {
  const char* name;
  const char* json;
  std::string error;
};

class BadConnections : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadConnections, AreRefusedWithTheReaderMessage) {
  auto read = connection_from_json(Json::parse(GetParam().json));
  // Stops the test here if the input was accepted, since error() may be read only when there is no
  // value.
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), GetParam().error);
}

// port_float shows that a fraction is refused, not truncated, and port_too_big that 2^64-1 does
// not wrap to a negative port. tag_number has a valid first tag, so it shows that the elements are
// checked one by one.
INSTANTIATE_TEST_SUITE_P(
    Table, BadConnections,
    ::testing::Values(
        BadCase{"missing_id", R"({"host": "h"})", "missing field `id`"},
        BadCase{"id_null", R"({"id": null})", "invalid type: null, expected a string"},
        BadCase{"port_text", R"({"id": "a", "port": "22"})", "invalid type: string \"22\", expected i64"},
        BadCase{"port_float", R"({"id": "a", "port": 22.5})", "invalid type: floating point `22.5`, expected i64"},
        BadCase{"port_too_big", R"({"id": "a", "port": 18446744073709551615})",
                "invalid value: integer `18446744073709551615`, expected i64"},
        BadCase{"auth_unknown", R"({"id": "a", "auth": "agent"})",
                "unknown variant `agent`, expected one of `automatic`, `password`, `identityFile`"},
        BadCase{"tag_number", R"({"id": "a", "tags": ["x", 1]})", "invalid type: integer `1`, expected a string"},
        BadCase{"tags_object", R"({"id": "a", "tags": {}})", "invalid type: map, expected a sequence"},
        BadCase{"not_object", R"([1])", "invalid type: sequence, expected struct Connection"}),
    [](const auto& info) { return std::string(info.param.name); });

// Both values lie just outside the range 0 to 65535 and must still arrive unchanged.
TEST(Connection, NegativeAndLargePortsAreReadForTheSaveCheck) {
  EXPECT_EQ(connection_from_json(Json::parse(R"({"id": "a", "port": -1})"))->port, -1);
  EXPECT_EQ(connection_from_json(Json::parse(R"({"id": "a", "port": 65536})"))->port, 65536);
}

TEST(Connection, IdsCompareAsciiCaseInsensitively) {
  EXPECT_TRUE(same_id("abc-DEF-1", "ABC-def-1"));
  EXPECT_FALSE(same_id("abc", "abcd"));
  // Only ASCII letters fold.
  EXPECT_FALSE(same_id("\xC3\xA9", "\xC3\x89"));
}

// Checks the shape only, so the result doesn't depend on the clock.
TEST(Connection, TimestampIsUtcWholeSecondsWithZ) {
  EXPECT_TRUE(std::regex_match(utc_now_rfc3339(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
}

}  // namespace
}  // namespace orvane::vault
