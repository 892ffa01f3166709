// A key kept by a real Secret Service daemon (scripts/with-secret-service.sh) reaches the service.
#include <gtest/gtest.h>

#include "ai/ai_commands.hpp"
#include "ai/ai_test_support.hpp"
#include "credentials/secret_service_backend.hpp"

namespace orvane::ai {
namespace {

// A caller without an event channel. The commands used in this test do not stream, so a null
// channel is enough.
class NoChannel : public bridge::CallContext {
 public:
  const std::string& window_label() const override { return label_; }
  bridge::ChannelPtr channel(const Json&) const override { return nullptr; }

 private:
  std::string label_ = "main";
};

// Follows one key through its life using the registered commands: absent, stored, sent with a
// request, deleted. The client is declared before the registry, so the handlers that refer to it
// are destroyed first.
TEST(AiSecretService, AStoredKeyIsSentAndADeletedOneIsGone) {
  std::unique_ptr<credentials::Backend> backend = credentials::make_secret_service_backend();
  credentials::CredentialStore store(*backend);
  testing::FakeService service;
  // The handler answers whatever key arrives; recording the request is what lets the test look at
  // its header later.
  service.server().Get("/v1/models", [&](const httplib::Request& request, httplib::Response& response) {
    service.record(request);
    response.set_content(R"({"data":[{"id":"coder-1"}]})", "application/json");
  });
  AiClient client(store);
  bridge::Registry registry;
  register_ai_commands(registry, client);
  NoChannel caller;

  // The daemon must hold no key for this provider at the start; one left over would fail here.
  EXPECT_EQ(registry.call("ai_has_key", {{"provider", "openAICompatible"}}, caller), Json(false));
  ASSERT_EQ(registry.call("ai_set_key", {{"provider", "openAICompatible"}, {"key", " sk-from-keyring "}}, caller),
            Json(nullptr));
  EXPECT_EQ(registry.call("ai_has_key", {{"provider", "openAICompatible"}}, caller), Json(true));
  // Kept under "Orvane AI" with the provider as the account, without the spaces.
  auto stored = store.lookup_text(credentials::kAiService, "openAICompatible");
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ((*stored)->view(), "sk-from-keyring");

  auto models = registry.call("ai_models", {{"provider", "openAICompatible"}, {"baseUrl", service.base_url()}}, caller);
  ASSERT_TRUE(models) << models.error();
  // Stops the test unless exactly one request arrived, since the next line indexes the first.
  ASSERT_EQ(service.requests().size(), 1u);
  EXPECT_EQ(service.requests()[0].get_header_value("Authorization"), "Bearer sk-from-keyring");

  // A null key reaches set_key as empty text and so takes the delete path.
  ASSERT_EQ(registry.call("ai_set_key", {{"provider", "openAICompatible"}, {"key", nullptr}}, caller), Json(nullptr));
  EXPECT_EQ(registry.call("ai_has_key", {{"provider", "openAICompatible"}}, caller), Json(false));
  // The address still works, so the refusal comes from the missing key, found before a request is
  // made.
  EXPECT_EQ(
      registry.call("ai_models", {{"provider", "openAICompatible"}, {"baseUrl", service.base_url()}}, caller).error(),
      kNoKeyText);
}

}  // namespace
}  // namespace orvane::ai
