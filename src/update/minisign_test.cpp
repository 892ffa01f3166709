// Signatures made by the minisign tool itself, with throw-away keys, checked by our reader.
#include "update/minisign.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "lib/testing/temp_dir.hpp"

namespace orvane::update {
namespace {

using orvane::testing::read_file;
using orvane::testing::TempDir;
using orvane::testing::write_file;

// Runs minisign in `dir` (all paths are our own fixed names); fails the test when it fails.
void minisign(const TempDir& dir, const std::string& arguments) {
  std::string command = "cd '" + dir.path().string() + "' && minisign " + arguments + " >/dev/null 2>&1";
  // A fatal assertion leaves only this helper, so the calling test carries on after a failure.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class Minisign : public ::testing::Test {
 protected:
  void SetUp() override {
    // Makes two unrelated key pairs; -W leaves the secret keys without a password, so no command
    // waits for input.
    minisign(dir_, "-G -W -p a.pub -s a.sec");
    minisign(dir_, "-G -W -p b.pub -s b.sec");
    data_ = "Orvane 1.4.0\n" + std::string(100000, 'x');
    write_file(dir_.path() / "update.tar.gz", data_);
  }

  MinisignKey key(const std::string& name) {
    auto key = parse_minisign_key(read_file(dir_.path() / name));
    EXPECT_TRUE(key) << key.error();
    // Falls back to an all-default key so that the test can go on after the failure is recorded.
    return key.value_or(MinisignKey{});
  }

  // Signs the download and returns the .minisig text.
  std::string sign(const std::string& secret, const std::string& extra = "") {
    // Each call signs the same file and reads the same .minisig path, so a test keeps the returned
    // text, not the file.
    minisign(dir_, "-S -s " + secret + " -m update.tar.gz -t 'orvane 1.4.0' " + extra);
    return read_file(dir_.path() / "update.tar.gz.minisig");
  }

  std::expected<std::string, std::string> check(const MinisignKey& key, const std::string& signature_text,
                                                const std::string& data) {
    auto signature = parse_minisign_signature(signature_text);
    if (!signature) return std::unexpected(signature.error());
    std::string digest = blake2b512(data);
    // Passes both the bytes and their digest, so one helper serves both forms and verify_minisign
    // picks what it needs.
    return verify_minisign(key, *signature, SignedData{data, digest});
  }

  TempDir dir_{"orvane-minisign"};
  std::string data_;
};

TEST_F(Minisign, VerifiesBothFormsTheToolMakes) {
  // The empty option leaves the tool's default, the prehashed form, and -l asks for the legacy
  // one.
  for (const std::string form : {"", "-l"}) {
    SCOPED_TRACE(form.empty() ? "prehashed (the default)" : "legacy");
    auto result = check(key("a.pub"), sign("a.sec", form), data_);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, "orvane 1.4.0");
  }
}

TEST_F(Minisign, ReadsTheKeyInEveryFormItIsGivenIn) {
  std::string file = read_file(dir_.path() / "a.pub");
  std::string key_line = file.substr(file.find('\n') + 1);
  // Leaves the key line without its line ending, as someone would paste it.
  key_line.erase(key_line.find_last_not_of("\r\n") + 1);
  // The 152-character form: Base64 of the whole key file.
  std::string command =
      "base64 -w0 '" + (dir_.path() / "a.pub").string() + "' > '" + (dir_.path() / "a.b64").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string encoded = read_file(dir_.path() / "a.b64");
  // 152 characters are 38 groups of four, so the key file has 112 to 114 bytes. The -w0 option
  // keeps them on one line, which the parser's one-line branch needs.
  EXPECT_EQ(encoded.size(), 152u);
  std::string signature = sign("a.sec");
  for (const auto& text : {file, key_line, encoded}) {
    auto parsed = parse_minisign_key(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_TRUE(check(*parsed, signature, data_)) << text;
  }
  // These fail at different points: no lines at all, a length that isn't a multiple of four, a
  // second line with invalid characters, and 5000 characters against the limit of 4096.
  for (const std::string& bad :
       {std::string(), std::string("RWQ"), std::string("untrusted comment: x\nnot base64!\n"), std::string(5000, 'A')})
    EXPECT_FALSE(parse_minisign_key(bad)) << bad;
}

TEST_F(Minisign, RefusesWhatWasNotSignedByTheKey) {
  std::string good = sign("a.sec");
  std::string flipped = data_;
  // Changes one bit in the middle: of 100013 bytes, byte 50006 turns from x to y.
  flipped[flipped.size() / 2] ^= 1;
  std::string tampered = good;
  // The replacement has the same 12 characters in length and leaves the data signature intact, so
  // the check gets as far as the global signature.
  tampered.replace(tampered.find("orvane 1.4.0"), 12, "orvane 9.9.9");
  std::string truncated = data_.substr(0, data_.size() - 1);

  struct Case {
    const char* what;
    std::string key;
    std::string signature;
    std::string data;
    std::string error;
  };
  const Case cases[] = {
      {"another key", "b.pub", good, data_, "The update was signed with another key."},
      {"a flipped byte", "a.pub", good, flipped, "The update's signature doesn't match the download."},
      {"a truncated download", "a.pub", good, truncated, "The update's signature doesn't match the download."},
      {"a changed trusted comment", "a.pub", tampered, data_, "The update's signed comment was changed."},
      {"a damaged signature file", "a.pub", good.substr(0, good.size() / 2), data_,
       "The update's signature file is damaged."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto result = check(key(c.key), c.signature, c.data);
    ASSERT_FALSE(result);
    // Comparing the exact text shows which check refused the input, not just that one did.
    EXPECT_EQ(result.error(), c.error);
  }
}

TEST(Blake2b, StreamedDigestEqualsTheWholeOne) {
  std::string data(70000, 'q');
  Blake2bStream stream;
  // 4093 doesn't divide 70000, so the stream gets 17 full pieces and a last one of 419 bytes.
  for (std::size_t at = 0; at < data.size(); at += 4093) stream.update(std::string_view(data).substr(at, 4093));
  EXPECT_EQ(stream.finish(), blake2b512(data));
  // An empty input still has a full digest, which sets it apart from the empty string of a failed
  // hash.
  EXPECT_EQ(blake2b512("").size(), 64u);
}

}  // namespace
}  // namespace orvane::update
