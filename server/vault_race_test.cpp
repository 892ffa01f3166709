// Many PCs upload over the same version at once: the store lets exactly one win, and every other
// upload learns the winner's version.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "testing/service_fixture.hpp"

namespace orvane::cloud::testing {
namespace {

using nlohmann::json;

class VaultRace : public StoreTest {};

// Runs two rounds, one creating the vault and one replacing version 1. Each round takes a fresh
// subject, so the second starts without a vault, and signs it in 24 times under different device
// names.
TEST_P(VaultRace, ExactlyOneOfManyUploadsOfTheSameVersionWins) {
  constexpr int kUploads = 24;
  for (const bool vault_exists : {false, true}) {
    SCOPED_TRACE(vault_exists ? "over version 1" : "creating the vault");
    const std::string subject = fresh_subject();
    std::vector<std::string> tokens;
    for (int i = 0; i < kUploads; ++i) tokens.push_back(sign_in(subject, "PC " + std::to_string(i)));
    if (vault_exists) {
      ASSERT_EQ(put_vault(tokens[0], "\"0\"", "first")->status, 200);
    }
    const std::string tag = vault_exists ? "\"1\"" : "\"0\"";

    // Sized before the threads start, so each thread writes only its own element and no lock is
    // needed.
    std::vector<int> statuses(kUploads);
    std::vector<json> answers(kUploads);
    std::vector<std::thread> uploads;
    for (int i = 0; i < kUploads; ++i) {
      uploads.emplace_back([&, i] {
        auto res = put_vault(tokens[i], tag, "from PC " + std::to_string(i));
        // A transport error is kept as a negative number, which cannot be mistaken for an HTTP
        // status. Parsing with exceptions off matters too, since one escaping a thread would end
        // the process.
        statuses[i] = res ? res->status : -static_cast<int>(res.error());
        answers[i] = res ? json::parse(res->body, nullptr, false) : json();
      });
    }
    for (auto& upload : uploads) upload.join();

    const std::int64_t won = vault_exists ? 2 : 1;
    int winner = -1;
    for (int i = 0; i < kUploads; ++i) {
      if (statuses[i] == 200) {
        EXPECT_EQ(winner, -1) << "two uploads won";
        winner = i;
        EXPECT_EQ(answers[i]["version"], won);
      } else {
        EXPECT_EQ(statuses[i], 409);
      }
    }
    ASSERT_NE(winner, -1) << "no upload won";
    // If PC 7 wins the first round, each losing answer must carry version 1 and "PC 7" as its
    // current state.
    const json current{{"version", won}, {"updatedBy", "PC " + std::to_string(winner)}};
    for (int i = 0; i < kUploads; ++i) {
      if (i != winner) {
        EXPECT_EQ(answers[i]["current"], current) << "upload " << i;
      }
    }
    // The stored body must come from the same upload that was told it won.
    auto res = get_vault(tokens[0]);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "from PC " + std::to_string(winner));
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, VaultRace, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres), store_name);

}  // namespace
}  // namespace orvane::cloud::testing
