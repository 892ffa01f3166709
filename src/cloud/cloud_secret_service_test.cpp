// The session token kept in the real Secret Service (a private gnome-keyring-daemon, started by
// scripts/with-secret-service.sh): found again by the next start, used against the real sync
// service, and gone after signing out.
#include <gtest/gtest.h>

#include <testing/service_fixture.hpp>

#include "cloud/cloud_test_support.hpp"
#include "credentials/secret_service_backend.hpp"

namespace orvane::cloudsync {
namespace {

using testing::conn;

class CloudSecretService : public cloud::testing::ServiceTest {};

TEST_F(CloudSecretService, KeepsTheSessionAcrossStartsUntilSignOut) {
  auto keyring = credentials::make_secret_service_backend();
  credentials::CredentialStore store(*keyring);
  const std::string token = sign_in(fresh_subject(), "PC-A");
  ASSERT_TRUE(store.write_text(credentials::kCloudService, credentials::kCloudAccount, token));

  testing::Pc pc("http://127.0.0.1:" + std::to_string(port_));
  pc.seal({conn("A1", "alpha.example")});
  CloudSync sync(pc.vault, store, pc.events, {}, pc.options);
  sync.load_session();
  EXPECT_EQ(sync.snapshot()["signedIn"], true);
  EXPECT_EQ(sync.sync_now()["status"]["kind"], "upToDate");
  EXPECT_EQ(get_vault(token)->body, pc.vault_bytes());

  sync.sign_out();
  auto kept = store.lookup_text(credentials::kCloudService, credentials::kCloudAccount);
  ASSERT_TRUE(kept) << kept.error().text;
  EXPECT_FALSE(*kept);
  EXPECT_EQ(get_vault(token)->status, 401);
}

}  // namespace
}  // namespace orvane::cloudsync
