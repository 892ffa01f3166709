// The readers of cloud.json and of the service's answers, as tables of untrusted input.
#include <gtest/gtest.h>

#include "cloud/service_answers.hpp"

namespace orvane::cloudsync {
namespace {

// One cloud.json text and the record it must give; an `expected` of `{}` stands for the defaults.
struct PersistedCase {
  const char* name;
  std::string text;
  Persisted expected;
};

// GoogleTest finds this by argument lookup and shows the case name in failures; without it the
// struct would be printed as raw bytes. The other PrintTo functions here work the same way.
void PrintTo(const PersistedCase& c, std::ostream* out) { *out << c.name; }

class CloudJsonReading : public ::testing::TestWithParam<PersistedCase> {};

TEST_P(CloudJsonReading, GivesTheRecordOrTheDefaults) {
  EXPECT_EQ(read_persisted(GetParam().text), GetParam().expected);
}

// Two kinds of bad input are told apart. Text that is not an object, a repeated member, or a
// `knownVersion` that is missing or not an integer loses everything: `only_email_and_provider`
// gives `{}` although both texts are good. A wrong type elsewhere loses one member: `email` as 5
// still leaves version 4. The names become part of the test names, so they must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CloudJsonReading,
    ::testing::Values(PersistedCase{"whole",
                                    R"({"email": "a@b.test", "provider": "google", "knownVersion": 7})",
                                    {"a@b.test", "google", 7, "", false}},
                      PersistedCase{"any_order_unknown_ignored",
                                    R"({"knownVersion": 3, "extra": [1], "provider": "apple"})",
                                    {std::nullopt, "apple", 3, "", false}},
                      PersistedCase{"nulls", R"({"email": null, "provider": null, "knownVersion": 0})", {}},
                      PersistedCase{"only_email_and_provider", R"({"email": "a@b.test", "provider": "google"})", {}},
                      PersistedCase{"repeated_member", R"({"email": "a", "email": "b", "knownVersion": 2})", {}},
                      PersistedCase{"version_not_integer", R"({"knownVersion": "2"})", {}},
                      PersistedCase{"version_fraction", R"({"knownVersion": 2.5})", {}},
                      PersistedCase{"not_json", "knownVersion=2", {}}, PersistedCase{"empty", "", {}},
                      PersistedCase{"array", "[1, 2]", {}},
                      PersistedCase{"email_of_wrong_type",
                                    R"({"email": 5, "knownVersion": 4})",
                                    {std::nullopt, std::nullopt, 4, "", false}},
                      PersistedCase{"digest_and_local_changes",
                                    R"({"knownVersion": 4, "knownDigest": "ab12", "localChanges": true})",
                                    {std::nullopt, std::nullopt, 4, "ab12", true}},
                      PersistedCase{"local_changes_of_wrong_type",
                                    R"({"knownVersion": 4, "localChanges": 1})",
                                    {std::nullopt, std::nullopt, 4, "", false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CloudJsonWriting, IsIndentedInItsOrderAndReadsBack) {
  // All values but the provider differ from the defaults, so a member lost on the way out or back
  // shows up in the last check.
  const Persisted record{"a@b.test", std::nullopt, 12, "00ff", true};
  // Pins the exact text: the member order is that of the assignments in write_persisted, not
  // alphabetical, and there is no final newline.
  EXPECT_EQ(write_persisted(record),
            "{\n  \"email\": \"a@b.test\",\n  \"provider\": null,\n  \"knownVersion\": 12,\n  \"knownDigest\": "
            "\"00ff\",\n  \"localChanges\": true\n}");
  EXPECT_EQ(read_persisted(write_persisted(record)), record);
}

struct ConflictCase {
  const char* name;
  std::string body;
  RemoteHead expected;
};

void PrintTo(const ConflictCase& c, std::ostream* out) { *out << c.name; }

class ConflictBody : public ::testing::TestWithParam<ConflictCase> {};

TEST_P(ConflictBody, GivesTheCloudHead) { EXPECT_EQ(read_conflict(GetParam().body), GetParam().expected); }

// `version_text` keeps the name although the version is unusable, and `updated_by_number` does the
// reverse, since each member is judged alone. In `version_too_big` 18446744073709551615 parses as
// an unsigned integer but exceeds the signed maximum 9223372036854775807, so it becomes 0. An HTML
// page gives the same result as an empty body.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConflictBody,
    ::testing::Values(
        ConflictCase{"whole", R"({"error": "x", "current": {"version": 9, "updatedBy": "Desk"}})", {9, "Desk"}},
        ConflictCase{"no_current", R"({"error": "conflict"})", {}},
        ConflictCase{"current_not_object", R"({"current": [9, "Desk"]})", {}},
        ConflictCase{"version_text", R"({"current": {"version": "9", "updatedBy": "Desk"}})", {0, "Desk"}},
        ConflictCase{"version_too_big", R"({"current": {"version": 18446744073709551615}})", {}},
        ConflictCase{"updated_by_number", R"({"current": {"version": 2, "updatedBy": 5}})", {2, ""}},
        ConflictCase{"empty_body", "", {}}, ConflictCase{"html", "<html>409</html>", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// `lines` keep their line ends, as read_download_headers receives them; `expected` lists version,
// author, encryption and digest in that order.
struct HeaderCase {
  const char* name;
  std::vector<std::string> lines;
  DownloadHeaders expected;
};

void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.name; }

class DownloadHeaderReading : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(DownloadHeaderReading, GivesVersionAuthorAndMethod) {
  EXPECT_EQ(read_download_headers(GetParam().lines), GetParam().expected);
}

// In `version_overflow` the 20 digits exceed the 19-digit signed maximum, so the version is 0. In
// `encoded_invalid_utf8` the escape takes exactly two digits, so the B after `%FF` is plain text,
// and byte FF, which UTF-8 never uses, becomes U+FFFD. `name_not_visible_ascii` sends the raw
// bytes without escapes, which makes the value absent rather than partly read. `control_character`
// is dropped by the same check, before its number is parsed.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadHeaderReading,
    ::testing::Values(
        HeaderCase{"quoted_version",
                   {"HTTP/1.1 200 OK\r\n", "X-Vault-Version: \"7\"\r\n", "X-Vault-Updated-By: Desk\r\n",
                    "X-Vault-Encryption: passphrase-v1\r\n"},
                   {7, "Desk", "passphrase-v1", ""}},
        HeaderCase{"bare_version_any_case", {"x-vault-version: 12\r\n"}, {12, "", "", ""}},
        HeaderCase{"signed_version", {"X-Vault-Version: +5\r\n"}, {5, "", "", ""}},
        HeaderCase{"version_with_letters", {"X-Vault-Version: \"7a\"\r\n"}, {0, "", "", ""}},
        HeaderCase{"version_empty", {"X-Vault-Version:\r\n"}, {0, "", "", ""}},
        HeaderCase{"version_overflow", {"X-Vault-Version: 99999999999999999999\r\n"}, {0, "", "", ""}},
        HeaderCase{
            "encoded_name", {"X-Vault-Updated-By: UTF-8''J%C3%BCrgens%20PC\r\n"}, {0, "J\u00fcrgens PC", "", ""}},
        HeaderCase{"encoded_invalid_utf8", {"X-Vault-Updated-By: UTF-8''A%FFB\r\n"}, {0, "A\uFFFDB", "", ""}},
        HeaderCase{"name_not_visible_ascii", {"X-Vault-Updated-By: J\xC3\xBCrgen\r\n"}, {0, "", "", ""}},
        HeaderCase{"tab_allowed", {"X-Vault-Updated-By: a\tb\r\n"}, {0, "a\tb", "", ""}},
        HeaderCase{"control_character", {"X-Vault-Version: 1\x01\r\n"}, {0, "", "", ""}},
        HeaderCase{"later_line_wins", {"X-Vault-Version: 1\r\n", "X-Vault-Version: 2\r\n"}, {2, "", "", ""}},
        HeaderCase{"no_colon", {"X-Vault-Version 3\r\n"}, {0, "", "", ""}},
        HeaderCase{"digest_lower_cased", {"X-Vault-Digest: AB12\r\n"}, {0, "", "", "ab12"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct SignInCase {
  const char* name;
  std::string body;
  bool ok;
  std::string detail;  // the token when ok, else the start of the error text
};

void PrintTo(const SignInCase& c, std::ostream* out) { *out << c.name; }

class SignInResultReading : public ::testing::TestWithParam<SignInCase> {};

TEST_P(SignInResultReading, AcceptsTheRecordOrSaysWhy) {
  auto result = read_sign_in_result(GetParam().body);
  // Stops the test on a mismatch, so each branch below runs only for a case that asked for that
  // outcome.
  ASSERT_EQ(result.has_value(), GetParam().ok) << (result ? result->token : result.error());
  if (result) {
    EXPECT_EQ(result->token, GetParam().detail);
  } else {
    // Only the start is compared, so a case need not repeat the parser's whole message. The empty
    // `detail` of `not_json` matches any text, so that case checks just the failure.
    EXPECT_TRUE(result.error().starts_with(GetParam().detail)) << result.error();
  }
}

// `no_email` also shows that member order and unknown members do not matter. `token_twice` fails
// in the strict parse, before any member is looked up, while the missing and mistyped members are
// found by the later checks.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignInResultReading,
    ::testing::Values(SignInCase{"whole", R"({"token": "t1", "email": "a@b.test", "provider": "google"})", true, "t1"},
                      SignInCase{"no_email", R"({"provider": "apple", "token": "t2", "more": 1})", true, "t2"},
                      SignInCase{"no_token", R"({"email": "a@b.test", "provider": "google"})", false,
                                 "missing field `token`"},
                      SignInCase{"no_provider", R"({"token": "t"})", false, "missing field `provider`"},
                      SignInCase{"token_twice", R"({"token": "a", "token": "b", "provider": "google"})", false,
                                 "duplicate field `token`"},
                      SignInCase{"token_number", R"({"token": 5, "provider": "google"})", false, "invalid type"},
                      SignInCase{"not_json", "<html>", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ServiceErrorBody, IsTheErrorTextOnlyWhenThereIsOne) {
  EXPECT_EQ(error_member(R"({"error": "Disk full."})"), "Disk full.");
  EXPECT_EQ(error_member(R"({"error": 5})"), "");
  EXPECT_EQ(error_member("<h1>Bad gateway</h1>"), "");
  EXPECT_EQ(version_member(R"({"version": 4})"), 4);
  // A number that is not an integer gives 0, not a rounded value.
  EXPECT_EQ(version_member(R"({"version": -1.5})"), 0);
}

}  // namespace
}  // namespace orvane::cloudsync
