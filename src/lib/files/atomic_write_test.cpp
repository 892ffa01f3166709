#include "lib/files/atomic_write.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "lib/testing/temp_dir.hpp"

namespace orvane::files {
namespace {

namespace fs = std::filesystem;

using testing::TempDir;

std::string read(const std::filesystem::path& p) { return testing::read_file(p); }

// A recognisable document: a header naming its generation, a filler and a closing line, so a
// torn file (prefix of one, mix of two) never equals any complete one.
std::string document(int generation, size_t size) {
  std::string s = "generation " + std::to_string(generation) + "\n";
  s.append(size, static_cast<char>('a' + generation % 26));
  s += "\nend " + std::to_string(generation) + "\n";
  return s;
}

TEST(AtomicWrite, TemporaryNameHoldsTheProcessId) {
  EXPECT_EQ(temp_path_for("/d/settings.json", 1234), "/d/settings.tmp-1234");
  EXPECT_EQ(temp_path_for("/d/notes", 7), "/d/notes.tmp-7");
  EXPECT_EQ(temp_path_for("/d/.hidden", 7), "/d/.hidden.tmp-7");
}

TEST(AtomicWrite, CreatesFoldersReplacesAndLeavesNoTemporaryFile) {
  TempDir dir;
  fs::path target = dir.path() / "a" / "b" / "cloud.json";
  ASSERT_TRUE(write_file_atomic(target, std::string_view("first")).has_value());
  ASSERT_TRUE(write_file_atomic(target, std::string_view("second, longer")).has_value());
  ASSERT_TRUE(write_file_atomic(target, std::string_view("")).has_value());
  EXPECT_EQ(read(target), "");
  EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
}

TEST(AtomicWrite, FailureReportsTheErrorAndRemovesTheTemporaryFile) {
  TempDir dir;
  // Parent path is a file: the folder cannot be created.
  std::ofstream(dir.path() / "plain") << "x";
  auto r = write_file_atomic(dir.path() / "plain" / "x.json", std::string_view("data"));
  ASSERT_FALSE(r.has_value());
  EXPECT_FALSE(r.error().empty());

  // The target is a non-empty folder: the rename fails after the temporary file was written.
  fs::create_directories(dir.path() / "target.json" / "inner");
  r = write_file_atomic(dir.path() / "target.json", std::string_view("data"));
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().find("os error"), std::string::npos) << r.error();
  EXPECT_FALSE(fs::exists(temp_path_for(dir.path() / "target.json", ::getpid())));
}

// A writer process replaces one file over and over and is killed with SIGKILL at random moments.
// Whatever moment it dies, the target holds one complete document.
TEST(AtomicWrite, KilledWriterLeavesACompleteOldOrNewFile) {
  TempDir dir;
  const fs::path target = dir.path() / "connections.json";
  constexpr int kGenerations = 4;
  std::vector<std::string> documents;
  for (int g = 0; g < kGenerations; ++g) documents.push_back(document(g, 20000 + 37000 * g));
  ASSERT_TRUE(write_file_atomic(target, documents[0]).has_value());

  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> writes_first(0, 2);
  std::uniform_int_distribution<int> delay_us(0, 3000);
  std::set<std::string> seen;
  constexpr int kRounds = 80;
  for (int round = 0; round < kRounds; ++round) {
    // The writer reports each completed replacement, so the kill can be placed after a random
    // number of them (however slow this build is) and then at a random moment of the next ones.
    int progress[2];
    ASSERT_EQ(::pipe2(progress, O_CLOEXEC), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(progress[0]);
      for (int g = round + 1;; ++g) {
        if (!write_file_atomic(target, documents[static_cast<size_t>(g % kGenerations)])) ::_exit(3);
        char done = 1;
        if (::write(progress[1], &done, 1) != 1) ::_exit(4);
      }
    }
    ::close(progress[1]);
    bool reported = true;
    for (int n = writes_first(rng); n > 0 && reported; --n) {
      char done;
      reported = ::read(progress[0], &done, 1) == 1;
    }
    ::usleep(static_cast<useconds_t>(delay_us(rng)));
    ::kill(child, SIGKILL);
    ::close(progress[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(reported && WIFSIGNALED(status)) << "the writer failed on its own with status " << status;

    std::string content = read(target);
    ASSERT_NE(std::find(documents.begin(), documents.end(), content), documents.end())
        << "round " << round << ": torn file of " << content.size() << " bytes";
    seen.insert(content);
  }
  // The writer did get work done between kills, so the check above saw real replacements.
  EXPECT_GE(seen.size(), 2u);
  // A killed writer can leave only its own temporary file behind.
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "connections.json" || name.starts_with("connections.tmp-")) << name;
  }
}

// A data file kept elsewhere and linked into the data directory (as dotfile managers do).
// Each row builds the link in `data` and returns the file it should finally reach.
struct LinkCase {
  const char* name;
  fs::path (*make)(const fs::path& data, const fs::path& store);
};

class WriteThroughLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(WriteThroughLink, ReplacesTheTargetAndKeepsTheLink) {
  TempDir dir;
  fs::path data = dir.path() / "data", store = dir.path() / "dotfiles";
  fs::create_directories(data);
  fs::create_directories(store);
  fs::path real = GetParam().make(data, store);
  fs::path link = data / "connections.json";
  std::ofstream(real) << "old";

  auto written = write_file_atomic(link, std::string_view("new"));
  ASSERT_TRUE(written) << written.error();
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read(real), "new");
  EXPECT_EQ(read(link), "new");
  // Nothing left beside the link or the target.
  for (const auto& folder : {data, store})
    for (const auto& entry : fs::directory_iterator(folder))
      EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Links, WriteThroughLink,
                         ::testing::Values(LinkCase{"Absolute",
                                                    [](const fs::path& data, const fs::path& store) {
                                                      fs::create_symlink(store / "connections.json",
                                                                         data / "connections.json");
                                                      return store / "connections.json";
                                                    }},
                                           LinkCase{"Relative",
                                                    [](const fs::path& data, const fs::path& store) {
                                                      fs::create_symlink("../dotfiles/connections.json",
                                                                         data / "connections.json");
                                                      return store / "connections.json";
                                                    }},
                                           LinkCase{"SameFolder",
                                                    [](const fs::path& data, const fs::path&) {
                                                      fs::create_symlink("real.json", data / "connections.json");
                                                      return data / "real.json";
                                                    }},
                                           LinkCase{"Chain",
                                                    [](const fs::path& data, const fs::path& store) {
                                                      fs::create_symlink("middle.json", data / "connections.json");
                                                      fs::create_symlink(store / "hop.json", data / "middle.json");
                                                      fs::create_symlink("connections.json", store / "hop.json");
                                                      return store / "connections.json";
                                                    }}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BrokenLinkCase {
  const char* name;
  void (*make)(const fs::path& link);
  const char* error_part;
};

class BrokenLink : public ::testing::TestWithParam<BrokenLinkCase> {};

TEST_P(BrokenLink, IsRefusedAndLeftAlone) {
  TempDir dir;
  fs::path link = dir.path() / "connections.json";
  GetParam().make(link);
  auto before = fs::read_symlink(link);

  auto written = write_file_atomic(link, std::string_view("new"));
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find(GetParam().error_part), std::string::npos) << written.error();
  EXPECT_NE(written.error().find(link.string()), std::string::npos) << written.error();
  ASSERT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), before);
  // Nothing was created anywhere: only the links of the row are there.
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_TRUE(fs::is_symlink(entry.path())) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    Links, BrokenLink,
    ::testing::Values(BrokenLinkCase{"Dangling", [](const fs::path& link) { fs::create_symlink("gone.json", link); },
                                     "which does not exist"},
                      BrokenLinkCase{"DanglingAtTheEndOfAChain",
                                     [](const fs::path& link) {
                                       fs::create_symlink("next.json", link);
                                       fs::create_symlink("gone.json", link.parent_path() / "next.json");
                                     },
                                     "which does not exist"},
                      BrokenLinkCase{"Loop",
                                     [](const fs::path& link) {
                                       fs::create_symlink("other.json", link);
                                       fs::create_symlink(link.filename(), link.parent_path() / "other.json");
                                     },
                                     "never reaches a file"},
                      BrokenLinkCase{"Self", [](const fs::path& link) { fs::create_symlink(link.filename(), link); },
                                     "never reaches a file"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane::files
