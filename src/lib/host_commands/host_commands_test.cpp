/*
 * Runs the host commands by name through a real registry, with a recording event sink and a fake
 * shell in place of the windowing layer. The fixture points ORVANE_DATA_DIR into a fresh temporary
 * folder, so the settings commands work on real files there and the tests read those files back.
 * Commands that open something leave their arguments in the fake shell, where a test compares them
 * or checks that a refused call left none. Setting an error text on the fake before a call makes
 * the shell side of that call fail.
 */
#include "lib/host_commands/host_commands.hpp"
#include "lib/testing/bridge_fakes.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;
using bridge::Runs;

using Context = orvane::testing::FakeCallContext;

using RecordingSink = orvane::testing::RecordingEventSink;

// Stands in for the windowing shell: it records what a command passes on and succeeds until a test
// sets an error text.
class FakeShell : public ShellFacilities {
 public:
  std::expected<void, std::string> new_window(const std::optional<std::string>& cwd,
                                              const std::string& opener) override {
    // The request is recorded before the answer is chosen, so a call that fails is counted too.
    ++windows;
    folders.push_back(cwd);
    openers.push_back(opener);
    if (window_error.empty()) return {};
    return std::unexpected(window_error);
  }
  std::expected<void, std::string> open_with_system(const std::string& what) override {
    opened.push_back(what);
    if (open_error.empty()) return {};
    return std::unexpected(open_error);
  }
  std::expected<fs::path, std::string> program_folder() override {
    // An empty path, which is the starting state, stands for a program folder that cannot be
    // found.
    if (folder.empty()) return std::unexpected(std::string("no program folder"));
    return folder;
  }
  int windows = 0;
  std::vector<std::optional<std::string>> folders;
  std::vector<std::string> openers;
  std::string window_error;
  std::string open_error;
  std::vector<std::string> opened;
  fs::path folder;
};

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened reads as an empty
// string, so tests that depend on a file being absent ask fs::exists instead.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class HostCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "orvane-host-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so it needs the string's own writable
    // buffer.
    root_ = ::mkdtemp(pattern.data());
    // Named but not created, so a test starts with neither a data folder nor a settings file.
    data_ = root_ / "data";
    ::setenv("ORVANE_DATA_DIR", data_.c_str(), 1);
    register_host_commands(registry_, sink_, shell_);
  }
  // The variable belongs to the whole process, so it is cleared before another test can resolve a
  // data folder that has been removed.
  void TearDown() override {
    ::unsetenv("ORVANE_DATA_DIR");
    fs::remove_all(root_);
  }
  // Runs one command as if the window `label` had asked. Tests that expect success take value(),
  // which throws on an error and so fails the test.
  bridge::Result call(const std::string& name, const Json& args = Json::object(), const std::string& label = "main") {
    return registry_.call(name, args, Context(label));
  }
  // Writes the settings file directly, without settings_save, so that a test can plant bytes no
  // save produced. The temporary stream closes at the end of the statement, which puts the bytes
  // in the file before the next command reads it.
  void store(std::string_view bytes) {
    fs::create_directories(data_);
    std::ofstream(data_ / "settings.json", std::ios::binary) << bytes;
  }

  fs::path root_, data_;
  bridge::Registry registry_;
  RecordingSink sink_;
  FakeShell shell_;
};

// The inline commands call the shell facilities, whose methods belong on the UI thread. Each
// lookup is asserted first because the next line dereferences it.
TEST_F(HostCommands, CommandKinds) {
  for (const char* name : {"new_window", "open_notices", "open_path"}) {
    ASSERT_NE(registry_.find(name), nullptr) << name;
    EXPECT_EQ(registry_.find(name)->runs, Runs::Inline) << name;
  }
  // File work leaves the UI thread but keeps its order.
  for (const char* name : {"settings_load", "settings_save"}) {
    ASSERT_NE(registry_.find(name), nullptr) << name;
    EXPECT_EQ(registry_.find(name)->runs, Runs::Serial) << name;
  }
  ASSERT_NE(registry_.find("app_info"), nullptr);
  EXPECT_EQ(registry_.find("app_info")->runs, Runs::Task);
}

TEST_F(HostCommands, LoadReturnsStoredTextOrNull) {
  EXPECT_EQ(call("settings_load").value(), Json(nullptr));  // no file, no folder
  store("");
  // An empty file counts as a readable document: the answer is the empty text, not null, and
  // nothing is moved aside.
  EXPECT_EQ(call("settings_load").value(), Json(""));
  store("\xEF\xBB\xBF{\n  \"a\": \"\xC3\xA9\"\n}");  // kept exactly, BOM included
  EXPECT_EQ(call("settings_load").value(), Json("\xEF\xBB\xBF{\n  \"a\": \"\xC3\xA9\"\n}"));
  fs::remove(data_ / "settings.json");
  // A folder is not a regular file, so the load answers null before it tries to read or move
  // anything.
  fs::create_directory(data_ / "settings.json");  // unreadable as a file
  EXPECT_EQ(call("settings_load").value(), Json(nullptr));
}

// A file that cannot be the document would be replaced by the first saved change: its bytes are
// moved next to it under a clear name, and the load says where, so the UI can tell the user.
struct UnreadableCase {
  // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
  // and underscores.
  const char* name;
  std::string bytes;
};

class UnreadableSettings : public HostCommands, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableSettings, AreKeptAsideOnceAndNeverOverwritten) {
  const std::string& bytes = GetParam().bytes;
  store(bytes);
  auto loaded = call("settings_load");
  ASSERT_TRUE(loaded && loaded->is_object()) << (loaded ? loaded->dump() : loaded.error());
  ASSERT_TRUE((*loaded)["keptAside"].is_string());
  fs::path copy = (*loaded)["keptAside"].get<std::string>();
  EXPECT_EQ(copy.parent_path(), data_);
  // The stamp is eight digits, T, six digits and Z. No counter follows it because the fresh folder
  // holds no earlier copy.
  EXPECT_TRUE(std::regex_match(copy.filename().string(), std::regex(R"(settings\.unreadable-\d{8}T\d{6}Z\.json)")))
      << copy;
  EXPECT_EQ(read(copy), bytes);
  // The file was renamed, not copied, which is why the next load has nothing left to report.
  EXPECT_FALSE(fs::exists(data_ / "settings.json"));

  // Told once: the next load finds no file; a save writes a fresh one beside the kept copy.
  EXPECT_EQ(call("settings_load").value(), Json(nullptr));
  ASSERT_TRUE(call("settings_save", Json{{"json", "{}"}}).has_value());
  EXPECT_EQ(read(data_ / "settings.json"), "{}");
  EXPECT_EQ(read(copy), bytes);
}

// The cases fail at different checks. In InvalidUtf8, C3 opens a two-byte sequence but 28 does not
// continue it; in Latin1, E9 is followed by a quote. NotJson ends too early, while null, the array
// and the string are valid JSON but not objects. OnlySpaces is not empty, so it misses the
// exemption for empty files. DeeplyNested has balanced brackets, 100,000 deep, and must be turned
// down by the JSON reader without exhausting the stack.
INSTANTIATE_TEST_SUITE_P(Files, UnreadableSettings,
                         ::testing::Values(UnreadableCase{"InvalidUtf8", "{\"a\": \"\xC3\x28\"}"},
                                           UnreadableCase{"Latin1", "{\"font\": {\"family\": \"Caf\xE9\"}}"},
                                           UnreadableCase{"NotJson", "{\"font\": {\"size\": 15"},
                                           UnreadableCase{"JsonNull", "null"}, UnreadableCase{"Array", "[1, 2]"},
                                           UnreadableCase{"BareString", "\"dark\""},
                                           UnreadableCase{"OnlySpaces", "  \n"},
                                           UnreadableCase{"DeeplyNested", "{\"a\":" + std::string(100'000, '[') +
                                                                              std::string(100'000, ']') + "}"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both loads can fall within the same second and get the same stamp, so the second copy needs
// another free name. The byte FF never occurs in UTF-8, which makes both files unreadable.
TEST_F(HostCommands, KeptAsideCopiesNeverReplaceEachOther) {
  store("first \xFF");
  auto one = call("settings_load");
  store("second \xFF");
  auto two = call("settings_load");
  ASSERT_TRUE(one && two && one->is_object() && two->is_object());
  ASSERT_NE((*one)["keptAside"], (*two)["keptAside"]);
  EXPECT_EQ(read((*one)["keptAside"].get<std::string>()), "first \xFF");
  EXPECT_EQ(read((*two)["keptAside"].get<std::string>()), "second \xFF");
}

TEST_F(HostCommands, SaveCreatesTheFolderWritesAndAnnounces) {
  // Guards the premise: the save itself has to create the folder.
  ASSERT_FALSE(fs::exists(data_));
  std::string doc = "{\n  \"terminal\": {}\n}";
  EXPECT_EQ(call("settings_save", Json{{"json", doc}}, "orvane-2").value(), Json(nullptr));
  EXPECT_EQ(read(data_ / "settings.json"), doc);
  ASSERT_EQ(sink_.events().size(), 1u);
  EXPECT_EQ(sink_.events()[0].name, "settings-changed");
  // Compared as dumped text, so the order of the members counts as well. `from` is the label of
  // the window that saved.
  EXPECT_EQ(sink_.events()[0].payload.dump(), Json({{"from", "orvane-2"}, {"json", doc}}).dump());
  EXPECT_EQ(call("settings_load").value(), Json(doc));
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(data_), fs::directory_iterator()), 1);
}

TEST_F(HostCommands, FailedSaveKeepsTheOldFileAndSendsNothing) {
  // The data folder's parent is a regular file, so the folder can never be created (even as root).
  fs::path blocked = root_ / "file" / "data";
  std::ofstream(root_ / "file") << "x";
  ::setenv("ORVANE_DATA_DIR", blocked.c_str(), 1);
  auto r = call("settings_save", Json{{"json", "{}"}});
  ASSERT_FALSE(r.has_value());
  EXPECT_FALSE(r.error().empty());
  EXPECT_TRUE(sink_.events().empty());

  // An existing settings file survives a save that fails half-way: here the temporary file
  // cannot be created because a folder holds its name.
  ::setenv("ORVANE_DATA_DIR", data_.c_str(), 1);
  store("old");
  // The name must match the temporary name the atomic write picks, which carries the process id;
  // the command runs in this same process, so getpid() gives the same number. The inner folder
  // keeps the blocking folder from being empty, so a plain remove cannot clear it away.
  fs::create_directories(data_ / ("settings.tmp-" + std::to_string(::getpid())) / "inner");
  r = call("settings_save", Json{{"json", "new"}});
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().find("Is a directory"), std::string::npos) << r.error();
  EXPECT_EQ(read(data_ / "settings.json"), "old");
  EXPECT_TRUE(sink_.events().empty());
}

// The argument is read before anything is written, so a missing or mistyped one leaves no folder
// and sends no event.
TEST_F(HostCommands, SaveNeedsTheJsonArgument) {
  EXPECT_FALSE(call("settings_save", Json::object()).has_value());
  EXPECT_FALSE(call("settings_save", Json{{"json", 5}}).has_value());
  EXPECT_FALSE(fs::exists(data_));
  EXPECT_TRUE(sink_.events().empty());
}

TEST_F(HostCommands, AppInfoMembersInOrder) {
  auto info = call("app_info").value();
  std::vector<std::string> keys;
  for (const auto& [k, v] : info.items()) keys.push_back(k);
  // Vectors compare element by element, so this fixes the order of the members as well as their
  // names.
  EXPECT_EQ(keys, (std::vector<std::string>{"version", "commit", "automaticUpdates", "dataDir", "sshPath",
                                            "computerName", "windowsBuild"}));
  EXPECT_EQ(info["dataDir"], data_.string());
  EXPECT_EQ(info["windowsBuild"], 22621);
  EXPECT_EQ(info["automaticUpdates"], true);
}

TEST_F(HostCommands, OpenNoticesOpensTheFileBesideTheProgram) {
  EXPECT_EQ(call("open_notices").error(), "no program folder");
  shell_.folder = root_;
  auto missing = call("open_notices");
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().find("No such file or directory"), std::string::npos) << missing.error();
  EXPECT_TRUE(shell_.opened.empty());
  std::ofstream(root_ / "ThirdPartyNotices.txt") << "notices";
  EXPECT_EQ(call("open_notices").value(), Json(nullptr));
  EXPECT_EQ(shell_.opened, std::vector<std::string>{(root_ / "ThirdPartyNotices.txt").string()});
}

TEST_F(HostCommands, OpenPathOpensAFileOrFolderByItsAddress) {
  std::ofstream(root_ / "notes a\xC3\xA9.txt") << "notes";
  fs::create_directory(root_ / "sub dir");
  std::string base = "file://" + root_.string();
  EXPECT_EQ(call("open_path", Json{{"path", (root_ / "notes a\xC3\xA9.txt").string()}}).value(), Json("file"));
  // A folder also answers "file": "folder" is kept for a program whose parent was opened in its
  // place.
  EXPECT_EQ(call("open_path", Json{{"path", (root_ / "sub dir").string()}}).value(), Json("file"));
  // The space becomes %20 and the two UTF-8 bytes of the accented letter become %C3%A9.
  EXPECT_EQ(shell_.opened, (std::vector<std::string>{base + "/notes%20a%C3%A9.txt", base + "/sub%20dir"}));
}

TEST_F(HostCommands, OpenPathNeverRunsAProgram) {
  // An executable file, or one whose default application would run it, opens its folder.
  fs::create_directory(root_ / "bin");
  std::ofstream(root_ / "bin" / "tool") << "#!/bin/sh\ntouch ran\n";
  // The execute bit alone marks this one as a program, since its name has no extension.
  fs::permissions(root_ / "bin" / "tool", fs::perms::owner_all);
  std::ofstream(root_ / "bin" / "start.DESKTOP") << "[Desktop Entry]\nExec=touch ran\n";
  // Without execute bits this one is recognised by its extension, which is lowered to .desktop
  // before the lookup.
  fs::permissions(root_ / "bin" / "start.DESKTOP", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(call("open_path", Json{{"path", (root_ / "bin" / "tool").string()}}).value(), Json("folder"));
  EXPECT_EQ(call("open_path", Json{{"path", (root_ / "bin" / "start.DESKTOP").string()}}).value(), Json("folder"));
  std::string folder = "file://" + (root_ / "bin").string();
  EXPECT_EQ(shell_.opened, (std::vector<std::string>{folder, folder}));
  EXPECT_FALSE(fs::exists(root_ / "bin" / "ran"));
}

TEST_F(HostCommands, OpenPathRefusesWhatIsNotAnExistingAbsolutePath) {
  std::ofstream(root_ / "file") << "x";
  auto missing = call("open_path", Json{{"path", (root_ / "missing").string()}});
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().find("No such file or directory"), std::string::npos) << missing.error();
  EXPECT_EQ(call("open_path", Json{{"path", "file"}}).error(), "the path is not absolute");
  EXPECT_EQ(call("open_path", Json{{"path", ""}}).error(), "not a usable path");
  // The part before a NUL names another file: the whole path is refused.
  EXPECT_EQ(call("open_path", Json{{"path", (root_ / "file").string() + std::string(1, '\0') + "x"}}).error(),
            "not a usable path");
  // 5001 bytes exceed the limit of 4096, so the length check refuses the path before the disk is
  // asked.
  EXPECT_EQ(call("open_path", Json{{"path", "/" + std::string(5000, 'a')}}).error(), "not a usable path");
  EXPECT_FALSE(call("open_path", Json::object()).has_value());
  EXPECT_FALSE(call("open_path", Json{{"path", 5}}).has_value());
  EXPECT_TRUE(shell_.opened.empty());
}

TEST_F(HostCommands, OpenPathPassesOnTheLaunchersError) {
  std::ofstream(root_ / "file") << "x";
  shell_.open_error = "no application for this file";
  EXPECT_EQ(call("open_path", Json{{"path", (root_ / "file").string()}}).error(), "no application for this file");
}

TEST_F(HostCommands, NewWindowAsksTheShell) {
  EXPECT_EQ(call("new_window").value(), Json(nullptr));
  shell_.window_error = "the window could not be created";
  EXPECT_EQ(call("new_window").error(), "the window could not be created");
  // Two requests reached the shell, the failed one included.
  EXPECT_EQ(shell_.windows, 2);
}

TEST_F(HostCommands, NewWindowTakesTheFolderItsShellStartsIn) {
  EXPECT_EQ(call("new_window", Json{{"cwd", "/tmp/x"}}).value(), Json(nullptr));
  EXPECT_EQ(call("new_window", Json{{"cwd", nullptr}}).value(), Json(nullptr));
  EXPECT_EQ(call("new_window").value(), Json(nullptr));
  // An empty folder is refused, whereas null or a missing argument means that no folder was given.
  EXPECT_EQ(call("new_window", Json{{"cwd", ""}}).error(), "not a usable folder");
  EXPECT_EQ(call("new_window", Json{{"cwd", std::string("/tmp") + std::string(1, '\0') + "x"}}).error(),
            "not a usable folder");
  EXPECT_FALSE(call("new_window", Json{{"cwd", 5}}).has_value());
  // The refused calls never reached the shell. "/tmp/x" is passed on without a check that it
  // exists.
  EXPECT_EQ(shell_.folders, (std::vector<std::optional<std::string>>{"/tmp/x", std::nullopt, std::nullopt}));
}

// The opener is the label of the calling window; the second call uses the helper's default,
// "main".
TEST_F(HostCommands, NewWindowOpensFromTheWindowThatAsked) {
  EXPECT_EQ(call("new_window", Json::object(), "orvane-3").value(), Json(nullptr));
  EXPECT_EQ(call("new_window").value(), Json(nullptr));
  EXPECT_EQ(shell_.openers, (std::vector<std::string>{"orvane-3", "main"}));
}

}  // namespace
}  // namespace orvane
