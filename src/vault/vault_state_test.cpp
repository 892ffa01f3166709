/*
 * Exercises the vault without a passphrase: loading, saving, deleting, and files it can't read or
 * open. Each test works in a private temporary folder, usually puts a file there, and then
 * compares return values, the snapshot and the bytes on disk. The vault reads the file on its
 * first call and not when it is constructed, so a prepared file has to be written before that
 * call. Failure tests also check that memory still matches what was there before the call.
 */
#include "vault/vault_state.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "vault/vault_test_support.hpp"

namespace orvane::vault {
namespace {

using testing::Computer;
using testing::connection;
using testing::read_text;
using testing::write_text;

class VaultStateTest : public ::testing::Test {
 protected:
  Computer pc;
  // Declared after pc because the vault keeps a reference to pc's key store and callbacks that
  // capture pc; members are destroyed in reverse order, so the vault goes first.
  VaultState vault = pc.start();
};

TEST_F(VaultStateTest, FirstStartWithoutFile) {
  EXPECT_EQ(vault.snapshot(),
            Json::parse(R"({"state": "open", "encrypted": false, "connections": [], "error": null})"));
  // Comparing the text also pins the member order and the compact form.
  EXPECT_EQ(vault.snapshot().dump(), R"({"state":"open","encrypted":false,"connections":[],"error":null})");
  // Reading a missing file must not create one.
  EXPECT_FALSE(std::filesystem::exists(pc.file()));
}

TEST_F(VaultStateTest, SaveAssignsUpperCaseVersion4Ids) {
  // A blank id counts as no id, so both the empty one and the one made of spaces get a generated
  // id. The pattern fixes the version digit 4 and a variant digit of 8, 9, A or B.
  for (std::string id : {"", "   "}) {
    auto saved = vault.save(connection(id, "h"));
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_TRUE(
        std::regex_match(saved->id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << saved->id;
  }
  // A given id is kept and only upper-cased. The count of 3 also shows that the two generated ids
  // differ, since equal ids would have replaced each other.
  EXPECT_EQ(vault.save(connection("abc-def", "h"))->id, "ABC-DEF");
  EXPECT_EQ(vault.connection_count(), 3u);
}

TEST_F(VaultStateTest, SaveReplacesInPlaceAndTrims) {
  ASSERT_TRUE(vault.save(connection("A", "one")));
  ASSERT_TRUE(vault.save(connection("B", "two")));
  // Id "a" matches the stored "A", so this save overwrites slot 0 instead of adding a third entry.
  // Host and user are trimmed, while the name keeps its spaces.
  Connection c = connection("a", "  three \t");
  c.user = " root ";
  c.name = " keep spaces ";
  auto saved = vault.save(c);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->host, "three");
  EXPECT_EQ(saved->user, "root");
  EXPECT_EQ(saved->name, " keep spaces ");
  ASSERT_EQ(vault.connection_count(), 2u);
  EXPECT_EQ(vault.connections()[0].host, "three");
  EXPECT_EQ(vault.connections()[1].id, "B");
  // Written to the file in store order.
  auto file = parse_vault_file(read_text(pc.file()));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->connections->at(0).host, "three");
  EXPECT_EQ(file->encryption, "none");
}

struct HostPort {
  const char* name;
  std::string host;
  // Wide enough to carry 65536 and -22 to the range check unchanged; a 16-bit port would turn
  // 65536 into 0.
  std::int64_t port;
  bool ok;
};

class HostPortChecks : public VaultStateTest, public ::testing::WithParamInterface<HostPort> {};

TEST_P(HostPortChecks, NeedAHostAndAPortInRange) {
  auto saved = vault.save(connection("X", GetParam().host, GetParam().port));
  EXPECT_EQ(saved.has_value(), GetParam().ok);
  if (!GetParam().ok) {
    EXPECT_EQ(saved.error(), "A connection needs a host and a port between 1 and 65535.");
    EXPECT_EQ(vault.connection_count(), 0u);
    // The check comes before the write, so a refused connection doesn't even create the file.
    EXPECT_FALSE(std::filesystem::exists(pc.file()));
  }
}

// Ports 0 and 65536 sit just outside the range, 1 and 65535 just inside. The names become test
// name suffixes, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, HostPortChecks,
                         ::testing::Values(HostPort{"spaces_only", "   ", 22, false}, HostPort{"port_0", "h", 0, false},
                                           HostPort{"port_65536", "h", 65536, false},
                                           HostPort{"negative", "h", -22, false}, HostPort{"port_1", "h", 1, true},
                                           HostPort{"port_65535", "h", 65535, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VaultStateTest, DeleteIgnoresCaseAndRewritesForUnknownIds) {
  ASSERT_TRUE(vault.save(connection("ABC", "h")));
  ASSERT_TRUE(vault.save(connection("DEF", "h")));
  ASSERT_TRUE(vault.remove("abc"));
  ASSERT_EQ(vault.connection_count(), 1u);
  // With the file gone, its return after the next call proves that removing an unknown id still
  // writes.
  std::filesystem::remove(pc.file());
  ASSERT_TRUE(vault.remove("nothing"));
  EXPECT_TRUE(std::filesystem::exists(pc.file()));
}

TEST_F(VaultStateTest, UnknownKeysSurviveARewrite) {
  write_text(pc.file(), R"({"connections": [{"id": "A", "host": "h", "zz": {"deep": [1, 2]}, "aa": 5}],
                            "encryption": "none", "version": 1, "ignored": true})");
  ASSERT_TRUE(vault.save(connection("B", "h2")));
  std::string text = read_text(pc.file());
  // Unknown members of a connection follow the known ones in sorted order: "aa" comes out before
  // "zz" although the input had them the other way round. Unknown members at the top level are
  // dropped.
  EXPECT_NE(text.find("\"user\": \"\",\n      \"aa\": 5,\n      \"zz\": {\n        \"deep\": [\n"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("ignored"), std::string::npos);
  EXPECT_FALSE(text.ends_with("\n"));
}

TEST_F(VaultStateTest, PlainFileWithoutConnectionsOpensEmpty) {
  write_text(pc.file(), R"({"encryption": "none", "version": 1, "encrypted": {"x": 1}})");
  // An `encrypted` member that is not an envelope is still a reader error.
  EXPECT_NE(vault.snapshot()["error"], nullptr);
  Computer other;
  // Neither the version number 7 nor the missing list is an error; the list is taken as empty.
  write_text(other.file(), R"({"encryption": "none", "version": 7})");
  auto v = other.start();
  EXPECT_EQ(v.snapshot(), Json::parse(R"({"state": "open", "encrypted": false, "connections": [], "error": null})"));
}

TEST_F(VaultStateTest, UnsupportedMethodLocks) {
  write_text(pc.file(), R"({"encryption": "quantum-v9", "version": 1, "connections": [{"id": "A"}]})");
  auto snap = vault.snapshot();
  EXPECT_EQ(snap["state"], "locked");
  // The listed connection "A" stays hidden, because the vault doesn't trust content under a method
  // it can't handle.
  EXPECT_EQ(snap["connections"], Json::array());
  EXPECT_EQ(snap["error"], "The connections file is encrypted with a method this version doesn't support.");
  EXPECT_EQ(vault.save(connection("B", "h")).error(), "Unlock the vault first.");
  EXPECT_EQ(vault.remove("A").error(), "Unlock the vault first.");
  // passphrase-v1 without an envelope is just as unsupported.
  Computer other;
  write_text(other.file(), R"({"encryption": "passphrase-v1", "version": 1})");
  auto v = other.start();
  EXPECT_EQ(v.snapshot()["state"], "locked");
}

class DamagedFiles : public ::testing::TestWithParam<std::string> {};

TEST_P(DamagedFiles, AreKeptAsideBeforeTheFirstSaveReplacesThem) {
  Computer pc;
  write_text(pc.file(), GetParam());
  auto vault = pc.start();
  auto snap = vault.snapshot();
  // A damaged file leaves the vault open and empty with an error, unlike an unsupported method,
  // which locks it. That is why the save below is allowed.
  EXPECT_EQ(snap["state"], "open");
  EXPECT_TRUE(snap["error"].get<std::string>().starts_with("Couldn't read the saved connections: "));

  ASSERT_TRUE(vault.save(connection("N", "h")));
  EXPECT_EQ(vault.snapshot()["error"], nullptr);
  std::vector<std::filesystem::path> kept;
  for (auto& e : std::filesystem::directory_iterator(pc.file().parent_path()))
    if (e.path().filename().string().starts_with("connections.unreadable-")) kept.push_back(e.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(
      std::regex_match(kept[0].filename().string(), std::regex(R"(connections\.unreadable-\d{8}T\d{6}Z\.json)")));
  // The copy must hold the original bytes exactly, including invalid UTF-8 and the zero byte.
  EXPECT_EQ(read_text(kept[0]), GetParam());
  EXPECT_TRUE(parse_vault_file(read_text(pc.file())));
  // Only once: the next save has a readable file to replace.
  ASSERT_TRUE(vault.save(connection("M", "h")));
  std::size_t copies = 0;
  for (auto& e : std::filesystem::directory_iterator(pc.file().parent_path()))
    copies += e.path().filename().string().starts_with("connections.unreadable-");
  EXPECT_EQ(copies, 1u);
}

// In order: no JSON, JSON cut off midway, valid JSON whose connection lacks an id, and raw bytes.
// The explicit length 4 keeps the trailing zero byte, where a plain string literal would end after
// 3.
INSTANTIATE_TEST_SUITE_P(
    Contents, DamagedFiles,
    ::testing::Values("not json at all", R"({"connections": [{"id": "A", "host": "precious"}], "encrypt)",
                      R"({"connections": [{"host": "no id"}], "encryption": "none", "version": 1})",
                      std::string("\xFF\xFE{\0", 4)));

TEST_F(VaultStateTest, UnreadableFileIsNeverReplacedWhenItCannotBeCopied) {
  if (::geteuid() == 0) {
    // Root reads every file; use a folder in the file's place instead.
    std::filesystem::create_directories(pc.file());
  } else {
    write_text(pc.file(), "secret data");
    // Blocks reading, and so copying, while the folder stays writable: a vault that skipped the
    // copy could still replace the file.
    std::filesystem::permissions(pc.file(), std::filesystem::perms::none);
  }
  auto snap = vault.snapshot();
  EXPECT_TRUE(snap["error"].get<std::string>().starts_with("Couldn't read the saved connections: "));
  auto saved = vault.save(connection("N", "h"));
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("Couldn't save the connections: ")) << saved.error();
  // Memory stays as the file is, and the snapshot shows the problem.
  EXPECT_EQ(vault.connection_count(), 0u);
  EXPECT_EQ(vault.snapshot()["error"], saved.error());
}

TEST_F(VaultStateTest, WriteFailureLeavesMemoryAsItWas) {
  // A regular file named "data" takes the place of the parent folder, so connections.json can't be
  // created there. Unlike permissions, this also stops root.
  write_text(pc.folder.path() / "data", "a file where the folder should be");
  auto saved = vault.save(connection("A", "h"));
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("Couldn't save the connections: ")) << saved.error();
  EXPECT_EQ(vault.connection_count(), 0u);
  EXPECT_EQ(vault.snapshot()["error"], saved.error());
}

TEST_F(VaultStateTest, FileIsReadOncePerProcess) {
  write_text(pc.file(), R"({"connections": [{"id": "A", "host": "h"}], "encryption": "none", "version": 1})");
  EXPECT_EQ(vault.snapshot()["connections"].size(), 1u);
  // The new file holds no connections, so a second read would give 0 instead of 1.
  write_text(pc.file(), R"({"encryption": "none", "version": 1})");
  EXPECT_EQ(vault.snapshot()["connections"].size(), 1u);
}

}  // namespace
}  // namespace orvane::vault
