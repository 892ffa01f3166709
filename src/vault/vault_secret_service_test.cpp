// The whole secret path against a real Secret Service daemon (scripts/with-secret-service.sh).
#include <gtest/gtest.h>

#include "credentials/credential_commands.hpp"
#include "credentials/secret_service_backend.hpp"
#include "vault/vault_commands.hpp"
#include "vault/vault_test_support.hpp"

namespace orvane::vault {
namespace {

class Sink : public bridge::EventSink {
 public:
  void emit(std::string_view, const Json&) override { ++count; }
  int count = 0;
};

class Context : public bridge::CallContext {
 public:
  const std::string& window_label() const override { return label_; }
  bridge::ChannelPtr channel(const Json&) const override { return nullptr; }

 private:
  std::string label_ = "main";
};

std::string utf16(std::string_view ascii) {
  std::string out;
  for (char c : ascii) out += {c, '\0'};
  return out;
}

TEST(VaultWithSecretService, SecretsStayOutOfTheDataFolder) {
  testing::TempFolder folder;
  auto path = folder.path() / "connections.json";
  auto backend = credentials::make_secret_service_backend();
  credentials::CredentialStore store(*backend);
  credentials::CredentialVaultKeyStore keys(store);
  Sink sink;
  Context ctx;
  bridge::Registry registry;
  auto vault = std::make_unique<VaultStore>(keys, [&] { return path; });
  register_vault_commands(registry, *vault, sink, store);
  credentials::register_credential_commands(registry, store);
  auto call = [&](const char* name, Json args) { return registry.call(name, args, ctx); };

  const std::string password = "real-ssh-Password-55";
  const std::string passphrase = "real-vault-Passphrase-77";
  auto saved = call("vault_save", {{"connection", {{"id", ""}, {"host", "db.internal"}, {"user", "ops"}}}});
  ASSERT_TRUE(saved) << saved.error();
  std::string id = saved->at("id");
  ASSERT_TRUE(call("connection_secret_set", {{"id", id}, {"secret", password}}));
  ASSERT_TRUE(call("vault_set_passphrase", {{"passphrase", passphrase}}));
  auto remembered = keys.load();
  ASSERT_TRUE(remembered);

  // A restart opens it with the key remembered in the Secret Service.
  vault = std::make_unique<VaultStore>(keys, [&] { return path; });
  registry = bridge::Registry();
  register_vault_commands(registry, *vault, sink, store);
  credentials::register_credential_commands(registry, store);
  EXPECT_EQ(call("vault_snapshot", Json::object())->at("state"), "unlocked");

  ASSERT_TRUE(call("vault_lock", Json::object()));
  EXPECT_FALSE(keys.load());
  auto unlocked = call("vault_unlock", {{"passphrase", passphrase}});
  ASSERT_TRUE(unlocked) << unlocked.error();
  EXPECT_EQ(unlocked->at("connections").at(0).at("host"), "db.internal");
  EXPECT_EQ(keys.load(), remembered);
  EXPECT_EQ(*call("connection_secret_exists", {{"id", id}}), Json(true));
  EXPECT_EQ(store.read_secret_text("Orvane SSH", id)->view(), password);

  std::string raw_key(remembered->span().begin(), remembered->span().end());
  for (auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
    std::string content = testing::read_text(entry.path());
    for (const std::string& needle : {password, passphrase, utf16(password), utf16(passphrase), raw_key,
                                      text::base64_encode(remembered->span()), std::string("db.internal")})
      EXPECT_EQ(content.find(needle), std::string::npos) << entry.path();
  }

  ASSERT_TRUE(call("vault_delete", {{"id", id}}));
  EXPECT_FALSE(store.has_secret("Orvane SSH", id));
  ASSERT_TRUE(call("vault_remove_encryption", Json::object()));
  EXPECT_FALSE(keys.load());
}

}  // namespace
}  // namespace orvane::vault
