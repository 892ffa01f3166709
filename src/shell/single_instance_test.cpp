#include "shell/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>

namespace orvane::shell {
namespace {

class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/orvane-si-XXXXXX";
    root_ = ::mkdtemp(tmpl);
    socket_ = root_ / "orvane" / "instance.sock";
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::filesystem::path root_;
  std::filesystem::path socket_;
};

TEST_F(SingleInstance, FirstBecomesPrimaryAndLaterStartsHandOver) {
  auto first = claim_instance(socket_, "unused");
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(first->primary);

  auto second = std::async(std::launch::async, [&] { return claim_instance(socket_, R"({"args":[]})"); });
  auto request = accept_handover(first->listener.get(), std::chrono::seconds(5));
  // The listener is non-blocking: wait until the connection is there.
  for (int i = 0; i < 100 && !request; ++i) {
    ::usleep(20'000);
    request = accept_handover(first->listener.get(), std::chrono::seconds(5));
  }
  ASSERT_TRUE(request);
  EXPECT_EQ(*request, R"({"args":[]})");
  auto handed = second.get();
  ASSERT_TRUE(handed) << handed.error();
  EXPECT_FALSE(handed->primary);
}

TEST_F(SingleInstance, StaleSocketOfCrashedInstanceIsTakenOver) {
  {
    auto crashed = claim_instance(socket_, "");
    ASSERT_TRUE(crashed && crashed->primary);
  }  // listener closed, socket file left behind
  ASSERT_TRUE(std::filesystem::exists(socket_));
  auto next = claim_instance(socket_, "");
  ASSERT_TRUE(next) << next.error();
  EXPECT_TRUE(next->primary);
}

TEST_F(SingleInstance, RefusesAFolderOthersCanWrite) {
  std::filesystem::create_directories(socket_.parent_path());
  ::chmod(socket_.parent_path().c_str(), 0777);
  auto claim = claim_instance(socket_, "");
  ASSERT_FALSE(claim);
  EXPECT_NE(claim.error().find("not private"), std::string::npos);
}

}  // namespace
}  // namespace orvane::shell
