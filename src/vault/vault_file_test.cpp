/*
 * Pins the exact text serialize_vault_file writes, and which input the two parsers accept or
 * refuse, down to the start of the error messages. Two tests build a VaultFile by hand, one plain
 * and one sealed, and compare its JSON; the sealed one is also parsed back. A table then feeds raw
 * JSON through one parameterized test, and the last test covers the bare connection array that is
 * the plaintext inside a sealed vault. No disk, keyring or cipher is involved, so the sealed bytes
 * are filler.
 */
#include "vault/vault_file.hpp"

#include <gtest/gtest.h>

#include "vault/strict_json.hpp"

namespace orvane::vault {
namespace {

TEST(VaultFile, PlainFileLayout) {
  VaultFile file;
  // Only id and host are set, so the expected text also fixes the defaults: port 22, auth
  // `automatic`, empty strings and an empty tag list.
  Connection c;
  c.id = "ID";
  c.host = "h";
  file.connections = std::vector<Connection>{c};
  file.encryption = "none";
  EXPECT_EQ(serialize_vault_file(file),
            "{\n"
            "  \"connections\": [\n"
            "    {\n"
            "      \"auth\": \"automatic\",\n"
            "      \"extraArguments\": \"\",\n"
            "      \"host\": \"h\",\n"
            "      \"id\": \"ID\",\n"
            "      \"identityFile\": \"\",\n"
            "      \"name\": \"\",\n"
            "      \"port\": 22,\n"
            "      \"tags\": [],\n"
            "      \"user\": \"\"\n"
            "    }\n"
            "  ],\n"
            "  \"encryption\": \"none\",\n"
            "  \"version\": 1\n"
            "}");
  EXPECT_EQ(connections_text({}), "[]");
}

TEST(VaultFile, EncryptedFileLayoutAndRoundTrip) {
  VaultFile file;
  // The expected base64 follows from these bytes: 1, 2, 3 is one full group and gives `AQID`
  // without padding, while 16 salt bytes leave one byte over after five groups, hence 24
  // characters ending in `==`.
  file.encrypted = Envelope{{1, 2, 3}, 1000000, std::vector<std::uint8_t>(16, 0xAB), std::vector<std::uint8_t>(60, 7)};
  file.encryption = "passphrase-v1";
  std::string text = serialize_vault_file(file);
  EXPECT_TRUE(
      text.starts_with("{\n  \"encrypted\": {\n    \"ciphertext\": \"AQID\",\n    \"iterations\": 1000000,\n"
                       "    \"salt\": \"q6urq6urq6urq6urq6urqw==\",\n    \"wrappedKey\": \""))
      << text;
  // The 60 wrapped-key bytes are not spelled out between the two checks; the comparison after
  // parsing covers them.
  EXPECT_TRUE(text.ends_with("\"\n  },\n  \"encryption\": \"passphrase-v1\",\n  \"version\": 1\n}")) << text;
  auto back = parse_vault_file(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->encrypted, file.encrypted);
  // The missing `connections` key stays an empty optional and doesn't turn into an empty list.
  EXPECT_FALSE(back->connections);
}

struct FileCase {
  const char* name;
  std::string text;
  std::string error;  // empty: accepted
};

class FileReads : public ::testing::TestWithParam<FileCase> {};

TEST_P(FileReads, CheckStructureAndDuplicates) {
  auto file = parse_vault_file(GetParam().text);
  if (GetParam().error.empty()) {
    // gtest evaluates the streamed part only when the check fails, so error() is not called on a
    // result that holds a value.
    EXPECT_TRUE(file) << file.error();
  } else {
    ASSERT_FALSE(file);
    // Only the start is compared, so a row can leave out details at the end: `invalid base64`
    // checks 14 characters and ignores what follows.
    EXPECT_EQ(file.error().substr(0, GetParam().error.size()), GetParam().error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileReads,
    ::testing::Values(
        FileCase{"minimal", R"({"encryption": "none", "version": 1})", ""},
        FileCase{"any_version", R"({"encryption": "none", "version": -9223372036854775808})", ""},
        FileCase{"other_keys_ignored", R"({"encryption": "x", "version": 2, "extra": {"a": 1, "a": 2}})", ""},
        FileCase{"missing_encryption", R"({"version": 1})", "missing field `encryption`"},
        FileCase{"missing_version", R"({"encryption": "none"})", "missing field `version`"},
        FileCase{"duplicate_version", R"({"encryption": "none", "version": 1, "version": 1})",
                 "duplicate field `version`"},
        FileCase{"duplicate_in_connection", R"({"connections": [{"id": "a", "host": "x", "host": "y"}],
                   "encryption": "none", "version": 1})",
                 "duplicate field `host`"},
        FileCase{"duplicate_escaped", R"({"connections": [{"id": "a", "\u0069d": "b"}], "encryption": "none",
                   "version": 1})",
                 "duplicate field `id`"},
        FileCase{"duplicate_in_envelope", R"({"encrypted": {"salt": "AAAA", "salt": "AAAA"}, "encryption": "x",
                   "version": 1})",
                 "duplicate field `salt`"},
        FileCase{"missing_id", R"({"connections": [{"host": "h"}], "encryption": "none", "version": 1})",
                 "missing field `id`"},
        FileCase{"missing_wrapped_key", R"({"encrypted": {"ciphertext": "", "iterations": 1, "salt": ""},
                   "encryption": "passphrase-v1", "version": 1})",
                 "missing field `wrappedKey`"},
        FileCase{"base64_trimmed", R"({"encrypted": {"ciphertext": " AAAA\n", "iterations": 1, "salt": "AAAA",
                   "wrappedKey": "AAAA"}, "encryption": "passphrase-v1", "version": 1})",
                 ""},
        FileCase{"base64_not_canonical", R"({"encrypted": {"ciphertext": "QR==", "iterations": 1, "salt": "AAAA",
                   "wrappedKey": "AAAA"}, "encryption": "passphrase-v1", "version": 1})",
                 "invalid base64 in `ciphertext`"},
        FileCase{"base64_unpadded", R"({"encrypted": {"ciphertext": "QQ", "iterations": 1, "salt": "AAAA",
                   "wrappedKey": "AAAA"}, "encryption": "passphrase-v1", "version": 1})",
                 "invalid base64"},
        FileCase{"iterations_negative", R"({"encrypted": {"ciphertext": "", "iterations": -1, "salt": "",
                   "wrappedKey": ""}, "encryption": "passphrase-v1", "version": 1})",
                 "invalid value: integer `-1`, expected u32"},
        FileCase{"iterations_too_big", R"({"encrypted": {"ciphertext": "", "iterations": 4294967296, "salt": "",
                   "wrappedKey": ""}, "encryption": "passphrase-v1", "version": 1})",
                 "invalid value"},
        FileCase{"not_json", "connections", "parse error"},
        FileCase{"truncated", R"({"connections": [{"id": "a"})", "parse error"},
        FileCase{"trailing", R"({"encryption": "none", "version": 1} x)", "parse error"},
        FileCase{"array", "[]", "invalid type: sequence, expected struct VaultFile"},
        FileCase{"deep", std::string(100000, '['), "recursion limit exceeded"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VaultFile, ConnectionsTextIsAnArrayOfConnections) {
  auto list = parse_connections_text(R"([{"id": "a"}, {"id": "b", "port": 1}])");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 2u);
  // A single connection object is not taken as a list of one.
  EXPECT_EQ(parse_connections_text(R"({"id": "a"})").error(), "invalid type: map, expected a sequence");
  EXPECT_EQ(parse_connections_text(R"([{"id": "a", "id": "b"}])").error(), "duplicate field `id`");
  // Duplicates inside an unknown key's value are left to that value.
  EXPECT_TRUE(parse_connections_text(R"([{"id": "a", "x": {"k": 1, "k": 2}}])"));
}

}  // namespace
}  // namespace orvane::vault
