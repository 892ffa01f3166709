// The sync against the real sync service on 127.0.0.1 (SQLite): downloads, uploads, conflicts and
// their resolution, a refused session, and what reaches the service (its request log).
#include <gtest/gtest.h>

#include <testing/service_fixture.hpp>
#include "cloud/cloud_test_support.hpp"

namespace orvane::cloudsync {
namespace {

using testing::conn;
using testing::Pc;

class CloudSyncService : public cloud::testing::ServiceTest {
 protected:
  void SetUp() override {
    edge_log_ = &log_.stream();
    ServiceTest::SetUp();
    subject_ = fresh_subject();
  }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // A PC signed in as this test's user with a session of its own.
  std::unique_ptr<Pc> signed_in_pc(const std::string& name) {
    auto pc = std::make_unique<Pc>(base_url(), name);
    pc->keep_token(sign_in(subject_, name));
    return pc;
  }
  // Waits until the service has logged `count` lines holding `text` (it logs after answering).
  int logged(const std::string& text, int count) {
    cloud::testing::wait_until([&] { return log_.count(text) >= count; });
    return log_.count(text);
  }
  // PC-A's vault with alpha.example uploaded as version 1, and PC-B that took it, its key at hand.
  std::pair<std::unique_ptr<Pc>, std::unique_ptr<Pc>> two_synced_pcs() {
    auto a = signed_in_pc("PC-A");
    a->seal({conn("A1", "alpha.example")});
    a->start().pull_vault();
    auto b = signed_in_pc("PC-B");
    b->remember_key();
    b->start().pull_vault();
    return {std::move(a), std::move(b)};
  }
  std::string cloud_body() {
    auto res = get_vault(sign_in(subject_, "Checker"));
    return res && res->status == 200 ? res->body : "";
  }

  testing::RequestLog log_;
  std::string subject_;
};

// Gives a Json value, so both sides of a comparison have the same type.
Json up_to_date_kind() { return "upToDate"; }

TEST_F(CloudSyncService, AnEmptyCloudReceivesTheEncryptedVaultAsVersionOne) {
  auto a = signed_in_pc("PC-A");
  a->seal({conn("A1", "alpha.example")});
  // One pull does the whole first exchange: the download answers 404, which leads to the upload of
  // the local vault. The two log lines below check these steps.
  a->start().pull_vault();

  EXPECT_EQ(a->status()["kind"], up_to_date_kind());
  EXPECT_EQ(logged("GET /vault 404", 1), 1);
  EXPECT_EQ(logged("PUT /vault 200", 1), 1);
  EXPECT_EQ(cloud_body(), a->vault_bytes());
  EXPECT_EQ(read_persisted(a->cloud_json()).known_version, 1);
  // The token is in the keyring only: never in the file nor in an event.
  ASSERT_TRUE(a->kept_token());
  // Searches the raw text of the file and the events, so the token would be found under any member
  // name.
  EXPECT_EQ(a->cloud_json().find(*a->kept_token()), std::string::npos);
  EXPECT_EQ(a->events.text().find(*a->kept_token()), std::string::npos);
}

TEST_F(CloudSyncService, APlainVaultIsNeverUploaded) {
  auto a = signed_in_pc("PC-A");
  a->plain({conn("A1", "alpha.example")});
  a->start().pull_vault();

  EXPECT_EQ(a->status(), Json({{"kind", "error"}, {"message", "Turn on vault encryption to sync."}}));
  EXPECT_EQ(log_.count("PUT /vault"), 0);
}

TEST_F(CloudSyncService, APcWithoutConnectionsTakesTheCloudCopy) {
  auto a = signed_in_pc("PC-A");
  a->seal({conn("A1", "alpha.example"), conn("A2", "beta.example")});
  a->start().pull_vault();
  auto b = signed_in_pc("PC-B");
  // PC-B needs the key to list the hosts of the copy it receives; a PC without it stores the same
  // bytes but stays locked.
  b->remember_key();
  b->start().pull_vault();

  EXPECT_EQ(b->status()["kind"], up_to_date_kind());
  // With no connections of its own there is nothing to lose on PC-B, so the cloud copy is taken
  // without a conflict.
  EXPECT_EQ(b->hosts(), (std::vector<std::string>{"alpha.example", "beta.example"}));
  EXPECT_EQ(b->vault_bytes(), a->vault_bytes());
  EXPECT_EQ(read_persisted(b->cloud_json()).known_version, 1);
  bool announced = false;
  // Other events may come before or after, so the whole list is searched instead of one position.
  for (const auto& e : b->events.events()) announced = announced || e.name == "vault-changed";
  EXPECT_TRUE(announced);
}

class CloudSyncConflict : public CloudSyncService, public ::testing::WithParamInterface<std::string> {};

// B has connections of its own and has never synced: it waits for the user, then keeps one side.
TEST_P(CloudSyncConflict, BothSidesChangedWaitsForTheChoiceThenKeepsIt) {
  auto a = signed_in_pc("PC-A");
  a->seal({conn("A1", "alpha.example")});
  a->start().pull_vault();
  auto b = signed_in_pc("PC-B");
  b->seal({conn("B1", "bravo.example")});
  const std::string b_file = b->vault_bytes();
  b->start().pull_vault();

  EXPECT_EQ(b->status(),
            Json({{"kind", "conflict"}, {"remoteVersion", 1}, {"updatedBy", "PC-A"}, {"passphraseDiffers", false}}));
  EXPECT_EQ(b->vault_bytes(), b_file);

  const std::string keep = GetParam();
  Json after = b->sync->resolve(keep);
  EXPECT_EQ(after["status"]["kind"], up_to_date_kind());
  if (keep == "cloud") {
    EXPECT_EQ(b->hosts(), std::vector<std::string>{"alpha.example"});
    EXPECT_EQ(read_persisted(b->cloud_json()).known_version, 1);
  } else {
    // The upload names the cloud's version and replaces the cloud copy.
    EXPECT_EQ(b->hosts(), std::vector<std::string>{"bravo.example"});
    EXPECT_EQ(cloud_body(), b_file);
    EXPECT_EQ(read_persisted(b->cloud_json()).known_version, 2);
  }
}

// The values go to resolve() unchanged and also select the branch of checks.
INSTANTIATE_TEST_SUITE_P(Keep, CloudSyncConflict, ::testing::Values("cloud", "local"));

// Without the vault key the copy is stored all the same, and the vault waits locked for the passphrase.
TEST_F(CloudSyncService, APcWithoutTheKeyStoresTheCloudCopyLocked) {
  auto a = signed_in_pc("PC-A");
  a->seal({conn("A1", "alpha.example")});
  a->start().pull_vault();
  auto b = signed_in_pc("PC-B");
  b->start().pull_vault();

  EXPECT_EQ(b->status()["kind"], up_to_date_kind());
  EXPECT_EQ(b->vault_bytes(), a->vault_bytes());
  EXPECT_EQ(b->vault.with_lock([](vault::VaultState& state) { return state.snapshot()["state"]; }), "locked");
}

TEST_F(CloudSyncService, ResolvingWithoutAConflictSendsNothing) {
  auto a = signed_in_pc("PC-A");
  a->seal({conn("A1", "alpha.example")});
  a->start().pull_vault();
  // The whole log is compared, so any request at all would show, not just one for the vault.
  const std::string before = log_.text();
  const Json snapshot = a->sync->snapshot();
  EXPECT_EQ(a->sync->resolve("local"), snapshot);
  EXPECT_EQ(log_.text(), before);
}

TEST_F(CloudSyncService, AnUploadOverANewerCloudCopyBecomesAConflict) {
  auto [a, b] = two_synced_pcs();  // B now knows version 1
  a->save(conn("A2", "second.example"));
  a->sync->wait_idle();  // A uploads version 2
  ASSERT_EQ(logged("PUT /vault 200", 2), 2);

  b->save(conn("B1", "bravo.example"));
  b->sync->wait_idle();
  EXPECT_EQ(logged("PUT /vault 409", 1), 1);
  EXPECT_EQ(b->status(),
            Json({{"kind", "conflict"}, {"remoteVersion", 2}, {"updatedBy", "PC-A"}, {"passphraseDiffers", false}}));

  b->sync->resolve("cloud");  // the copy fetched with the 409 is applied
  EXPECT_EQ(b->hosts(), (std::vector<std::string>{"alpha.example", "second.example"}));
  EXPECT_EQ(b->status()["kind"], up_to_date_kind());
}

// Counted at the service: a burst of saves is one upload, an unchanged copy one 304.
TEST_F(CloudSyncService, ThreeSavesWithinASecondMakeOneUpload) {
  auto a = signed_in_pc("PC-A");
  a->seal({conn("A1", "alpha.example")});
  a->start().pull_vault();
  // The first upload must be in the log before the burst, so that the later count of 2 leaves
  // exactly one for the three saves.
  ASSERT_EQ(logged("PUT /vault", 1), 1);

  a->save(conn("A2", "two.example"));
  a->save(conn("A3", "three.example"));
  a->save(conn("A4", "four.example"));
  a->sync->wait_idle();

  EXPECT_EQ(logged("PUT /vault", 2), 2);  // the first upload and one for the burst
  EXPECT_EQ(cloud_body(), a->vault_bytes());
}

TEST_F(CloudSyncService, AnUnchangedCloudCopyCostsOneNotModified) {
  auto a = signed_in_pc("PC-A");
  a->seal({conn("A1", "alpha.example")});
  a->start().pull_vault();
  const std::string file = a->vault_bytes();
  // "GET /vault" matches every status, so this number includes the 404 of the first pull.
  const int gets_before = log_.count("GET /vault");

  a->sync->sync_now();

  // Waiting for the 304 line first makes sure that the total on the next line already includes
  // this request.
  EXPECT_EQ(logged("GET /vault 304", 1), 1);
  EXPECT_EQ(log_.count("GET /vault"), gets_before + 1);
  EXPECT_EQ(a->vault_bytes(), file);
  EXPECT_EQ(a->status()["kind"], up_to_date_kind());
}

TEST_F(CloudSyncService, ANewerCloudCopyReplacesAnUnchangedPc) {
  auto [a, b] = two_synced_pcs();
  a->save(conn("A2", "second.example"));
  a->sync->wait_idle();

  b->sync->sync_now();
  EXPECT_EQ(b->hosts(), (std::vector<std::string>{"alpha.example", "second.example"}));
  EXPECT_EQ(read_persisted(b->cloud_json()).known_version, 2);
}

// A session the service no longer knows ends on this PC, whatever the request was.
class CloudSyncRefusedSession : public CloudSyncService, public ::testing::WithParamInterface<std::string> {};

TEST_P(CloudSyncRefusedSession, EndsTheSessionHere) {
  auto a = signed_in_pc("PC-A");
  a->seal({conn("A1", "alpha.example")});
  a->start().pull_vault();
  const std::string token = *a->kept_token();
  ASSERT_EQ(client().Post("/auth/signout", {{"Authorization", "Bearer " + token}}, "", "text/plain")->status, 204);

  if (GetParam() == "download") {
    a->sync->sync_now();
  } else {
    a->sync->push_vault();
  }

  const Json snapshot = a->sync->snapshot();
  EXPECT_EQ(snapshot["signedIn"], false);
  EXPECT_EQ(snapshot["email"], nullptr);
  EXPECT_EQ(snapshot["status"], Json({{"kind", "signedOut"}}));
  EXPECT_EQ(snapshot["lastError"], session_ended_text());
  EXPECT_EQ(read_persisted(a->cloud_json()), Persisted{});
  EXPECT_FALSE(a->kept_token());
  EXPECT_EQ(a->hosts(), std::vector<std::string>{"alpha.example"});
}

INSTANTIATE_TEST_SUITE_P(Request, CloudSyncRefusedSession, ::testing::Values("download", "upload"));

TEST_F(CloudSyncService, AServiceThatIsGoneChangesNothingHere) {
  auto a = signed_in_pc("PC-A");
  a->seal({conn("A1", "alpha.example")});
  a->start().pull_vault();
  const std::string file = a->vault_bytes();
  const std::string saved = a->cloud_json();
  edge_->stop();
  serving_.join();

  a->sync->sync_now();
  EXPECT_EQ(a->status(),
            Json({{"kind", "error"}, {"message", "Couldn't reach the sync service. Check the internet connection."}}));
  EXPECT_EQ(a->cloud_json(), saved);
  a->sync->push_vault();
  EXPECT_EQ(a->status()["kind"], "error");
  EXPECT_EQ(a->vault_bytes(), file);
  // The upload that failed is remembered as waiting, nothing else.
  Persisted expected = read_persisted(saved);
  expected.local_changes = true;
  EXPECT_EQ(read_persisted(a->cloud_json()), expected);
  EXPECT_EQ(a->sync->snapshot()["signedIn"], true);
}

// Unsent edits: a PC that closes right after a save, or while the service is out of reach, keeps
// its change, and a newer cloud copy meeting it at the next start is a conflict.
TEST_F(CloudSyncService, ASaveRightBeforeClosingStillReachesTheService) {
  auto a = signed_in_pc("PC-A");
  a->seal({conn("A1", "alpha.example")});
  a->start().pull_vault();
  a->options.push_delay = std::chrono::milliseconds(60'000);
  a->start();
  a->save(conn("A2", "second.example"));
  a->sync.reset();  // the program closes within the upload's delay

  EXPECT_EQ(logged("PUT /vault 200", 2), 2);
  EXPECT_EQ(cloud_body(), a->vault_bytes());
  EXPECT_FALSE(read_persisted(a->cloud_json()).local_changes);
}

TEST_F(CloudSyncService, AnOfflineEditSurvivesTheCloseAndMeetsANewerCopyAsAConflict) {
  auto [a, b] = two_synced_pcs();

  // B saves while it cannot reach the service, and closes.
  b->options.base_url = "http://127.0.0.1:9";
  b->start();
  b->save(conn("B1", "bravo.example"));
  b->sync.reset();
  EXPECT_TRUE(read_persisted(b->cloud_json()).local_changes);

  a->save(conn("A2", "second.example"));
  a->sync->wait_idle();
  ASSERT_EQ(logged("PUT /vault 200", 2), 2);

  // B starts again, online.
  b->options.base_url = base_url();
  b->start().pull_vault();
  EXPECT_EQ(b->status(),
            Json({{"kind", "conflict"}, {"remoteVersion", 2}, {"updatedBy", "PC-A"}, {"passphraseDiffers", false}}));
  EXPECT_EQ(b->hosts(), (std::vector<std::string>{"alpha.example", "bravo.example"}));
  b->sync->resolve("local");
  EXPECT_EQ(cloud_body(), b->vault_bytes());
}

// After a failed upload, a sync that finds the cloud unchanged uploads the waiting change: "up to
// date" then means the service holds this PC's vault.
TEST_F(CloudSyncService, ASyncWithAChangeWaitingUploadsItEvenWhenTheCloudIsUnchanged) {
  auto a = signed_in_pc("PC-A");
  a->seal({conn("A1", "alpha.example")});
  a->start().pull_vault();
  const std::string url = base_url();
  a->options.base_url = "http://127.0.0.1:9";
  a->start();
  a->save(conn("A2", "second.example"));
  a->sync->wait_idle();
  ASSERT_EQ(a->status()["kind"], "error");

  a->options.base_url = url;
  a->start().sync_now();
  EXPECT_EQ(logged("GET /vault 304", 1), 1);
  EXPECT_EQ(logged("PUT /vault 200", 2), 2);
  EXPECT_EQ(a->status()["kind"], up_to_date_kind());
  EXPECT_EQ(cloud_body(), a->vault_bytes());
  EXPECT_FALSE(read_persisted(a->cloud_json()).local_changes);
}

// The service stored an upload whose answer never came back: the next upload's 409 names this
// PC's own bytes, which is no conflict.
TEST_F(CloudSyncService, AnUploadWhoseAnswerWasLostIsRecognisedAsThisPcsOwn) {
  auto a = signed_in_pc("PC-A");
  a->seal({conn("A1", "alpha.example")});
  a->start().pull_vault();
  a->options.push_delay = std::chrono::milliseconds(60'000);
  a->start();
  a->save(conn("A2", "second.example"));
  // What the lost upload stored, exactly this PC's file.
  ASSERT_EQ(put_vault(*a->kept_token(), "\"1\"", a->vault_bytes())->status, 200);

  a->sync->push_vault();
  EXPECT_EQ(logged("PUT /vault 409", 1), 1);
  EXPECT_EQ(a->status()["kind"], up_to_date_kind());
  EXPECT_EQ(read_persisted(a->cloud_json()).known_version, 2);
  EXPECT_FALSE(read_persisted(a->cloud_json()).local_changes);
}

// A passphrase set again on A meets B's offline edit: the notice says so, and whichever copy wins,
// the PC whose passphrase changes under it is told once.
class CloudSyncPassphrase : public CloudSyncService, public ::testing::WithParamInterface<std::string> {};

TEST_P(CloudSyncPassphrase, ConflictSaysTheCopiesAreSealedApart) {
  auto [a, b] = two_synced_pcs();

  auto changed = a->vault.with_lock([](vault::VaultState& state) { return state.set_passphrase("a new passphrase"); });
  ASSERT_TRUE(changed) << changed.error();
  a->vault.notify_sync();
  a->sync->wait_idle();
  ASSERT_EQ(logged("PUT /vault 200", 2), 2);

  b->save(conn("B1", "bravo.example"));
  b->sync->wait_idle();
  EXPECT_EQ(b->status(),
            Json({{"kind", "conflict"}, {"remoteVersion", 2}, {"updatedBy", "PC-A"}, {"passphraseDiffers", true}}));

  auto told = [](Pc& pc) {
    int notices = 0;
    for (const auto& e : pc.events.events())
      if (e.name == "cloud-changed" && e.payload["notice"].is_string()) {
        ++notices;
        EXPECT_TRUE(e.payload["notice"].get<std::string>().find("sealed with another passphrase") != std::string::npos);
      }
    return notices;
  };
  b->sync->resolve(GetParam());
  if (GetParam() == "local") {
    // A's vault goes back to the passphrase B keeps: A says so once.
    a->sync->sync_now();
    EXPECT_EQ(a->vault_bytes(), b->vault_bytes());
    EXPECT_EQ(told(*a), 1);
    EXPECT_EQ(a->sync->snapshot()["notice"], nullptr);
  } else {
    EXPECT_EQ(b->vault_bytes(), a->vault_bytes());
    EXPECT_EQ(told(*b), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Keep, CloudSyncPassphrase, ::testing::Values("cloud", "local"));

// A running PC sees another's change by itself, on its period or when a window comes to the front
// after a while; a window that comes to the front again at once costs nothing.
TEST_F(CloudSyncService, ARunningPcSeesAnotherPcsChangeWithoutSyncNow) {
  auto a = signed_in_pc("PC-A");
  a->seal({conn("A1", "alpha.example")});
  a->start().pull_vault();
  auto b = signed_in_pc("PC-B");
  b->remember_key();
  b->options.refresh_period = std::chrono::milliseconds(300);
  b->start();
  b->sync->start();
  b->sync->wait_idle();

  a->save(conn("A2", "second.example"));
  a->sync->wait_idle();
  cloud::testing::wait_until([&] { return b->hosts().size() == 2; });
  EXPECT_EQ(b->hosts(), (std::vector<std::string>{"alpha.example", "second.example"}));
}

TEST_F(CloudSyncService, AWindowsFocusChecksOnlyAfterAWhile) {
  auto a = signed_in_pc("PC-A");
  a->seal({conn("A1", "alpha.example")});
  a->options.focus_refresh_after = std::chrono::milliseconds(400);
  a->start();
  a->sync->start();
  a->sync->wait_idle();
  const int gets = logged("GET /vault", 1);
  // At once: nothing is asked. After a while: one check, however many windows come to the front.
  a->sync->refresh();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(log_.count("GET /vault"), gets);
  a->sync->refresh();
  a->sync->refresh();
  EXPECT_EQ(logged("GET /vault 304", 1), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(log_.count("GET /vault"), gets + 1);
}

// Signed out with no network: the service is told when it can be reached again.
TEST_F(CloudSyncService, ASignOutWhileOfflineIsSentLater) {
  auto a = signed_in_pc("PC-A");
  const std::string token = *a->kept_token();
  a->options.base_url = "http://127.0.0.1:9";
  const Json after = a->start().sign_out();
  EXPECT_EQ(after["signedIn"], false);
  EXPECT_EQ(after["lastError"], sign_out_untold_text());
  EXPECT_EQ(get_vault(token)->status, 404);  // the service still takes the session

  a->options.base_url = base_url();
  a->start();
  EXPECT_TRUE(a->sync->tell_ended_session());
  EXPECT_EQ(get_vault(token)->status, 401);
  auto kept = a->store.lookup_text(credentials::kCloudService, kEndedSessionAccount);
  ASSERT_TRUE(kept);
  EXPECT_FALSE(*kept);
}

TEST_F(CloudSyncService, SignedOutSendsNothing) {
  // Made without keep_token(), so this PC starts signed out.
  Pc a(base_url());
  a.seal({conn("A1", "alpha.example")});
  const Json snapshot = a.start().snapshot();
  EXPECT_EQ(a.sync->sync_now(), snapshot);
  a.save(conn("A2", "two.example"));
  a.sync->wait_idle();
  // The bare path covers downloads and uploads alike. A save while signed out changes the local
  // vault but must not queue a request.
  EXPECT_EQ(log_.count("/vault"), 0);
  EXPECT_EQ(snapshot["status"], Json({{"kind", "signedOut"}}));
}

TEST_F(CloudSyncService, SignOutAndAccountDeletionEndTheSession) {
  auto a = signed_in_pc("PC-A");
  a->seal({conn("A1", "alpha.example")});
  a->start().pull_vault();
  const std::string token = *a->kept_token();

  auto deleted = a->sync->delete_account();
  ASSERT_TRUE(deleted) << deleted.error();
  EXPECT_EQ((*deleted)["signedIn"], false);
  EXPECT_EQ(logged("DELETE /me 204", 1), 1);
  // The token copied before the deletion must now be refused by the service as well, not just be
  // forgotten on the PC.
  EXPECT_EQ(get_vault(token)->status, 401);

  // Signing in again as the same subject works after the deletion and gives PC-B a session to end
  // by sign_out().
  auto b = signed_in_pc("PC-B");
  b->start();
  EXPECT_EQ(b->sync->sign_out()["status"], Json({{"kind", "signedOut"}}));
  EXPECT_EQ(logged("POST /auth/signout 204", 1), 1);
  EXPECT_FALSE(b->kept_token());
}

TEST_F(CloudSyncService, AFailedDeletionKeepsTheSessionAndSaysWhy) {
  auto a = signed_in_pc("PC-A");
  a->start();
  const std::string token = *a->kept_token();
  // Ends the session at the service first, so that the deletion below is refused.
  ASSERT_EQ(client().Post("/auth/signout", {{"Authorization", "Bearer " + token}}, "", "text/plain")->status, 204);
  auto deleted = a->sync->delete_account();
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error(), "Sign in to use cloud sync.");
  // Unlike a refused sync, a refused deletion leaves the PC signed in and reports its reason
  // through the returned error. The account was not deleted, and the snapshot must not suggest
  // that it was.
  EXPECT_EQ(a->sync->snapshot()["signedIn"], true);
}

}  // namespace
}  // namespace orvane::cloudsync
