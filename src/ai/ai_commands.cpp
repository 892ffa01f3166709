/*
 * Exposes the AI client to the bridge as named commands. Each handler reads its arguments, calls
 * the client and passes on either the client's error text or a JSON answer, which is null where
 * there is nothing to return. The handlers hold the client by reference, so it must live as long
 * as the registry can call them.
 */
#include "ai/ai_commands.hpp"

#include "credentials/secret_buffer.hpp"

namespace orvane::ai {
namespace {

using bridge::Args;
using bridge::CallContext;
using bridge::Result;
using bridge::Runs;

// The messages argument: an array of objects with string `role` and `content`.
const Json& chat_messages(const Args& args) {
  // Returns a reference into the arguments, not a copy, so it is good only while they live. An
  // empty array passes the check.
  const Json& messages = args.array("messages");
  for (const Json& message : messages) {
    // The order matters: indexing a const JSON object by a missing key is undefined, so contains()
    // has to come before each lookup.
    bool readable = message.is_object() && message.contains("role") && message["role"].is_string() &&
                    message.contains("content") && message["content"].is_string();
    if (!readable) args.fail("messages", "each message needs a string role and content");
  }
  return messages;
}

}  // namespace

void register_ai_commands(bridge::Registry& registry, AiClient& client) {
  registry.add("ai_has_key", Runs::Task, [&client](const Args& args, const CallContext&) -> Result {
    return Json(client.has_key(args.string("provider")));
  });
  registry.add("ai_set_key", Runs::Task, [&client](const Args& args, const CallContext&) -> Result {
    std::optional<std::string> given = args.optional_string("key");
    // The key moves into a SecretText before the plain string is wiped, and the wipe covers the
    // string's whole capacity, not just its length. With no key given the view is empty, which
    // makes set_key delete the stored one.
    credentials::SecretText key(given ? std::string_view(*given) : std::string_view());
    // The analyzer takes optional::operator-> for a reallocation of the string.
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.InnerPointer)
    if (given) credentials::cleanse(given->data(), given->capacity());
    auto stored = client.set_key(args.string("provider"), key.view());
    if (!stored) return std::unexpected(stored.error());
    return Json(nullptr);
  });
  registry.add("ai_models", Runs::Task, [&client](const Args& args, const CallContext&) -> Result {
    auto models = client.models(args.string("provider"), args.string("baseUrl"));
    if (!models) return std::unexpected(models.error());
    return models_json(*models);
  });
  registry.add("ai_chat", Runs::Task, [&client](const Args& args, const CallContext&) -> Result {
    std::uint32_t id = args.u32("requestId");
    std::string provider = args.string("provider");
    std::string base_url = args.string("baseUrl");
    std::string model = args.string("model");
    // The messages are checked before the channel is taken and the chat started.
    const Json& messages = chat_messages(args);
    bridge::ChannelPtr channel = args.channel("onEvent");
    auto started = client.chat(id, provider, base_url, model, messages, std::move(channel));
    if (!started) return std::unexpected(started.error());
    return Json(nullptr);
  });
  // The client's cancel returns nothing, so the null answer does not tell whether the id matched a
  // running chat.
  registry.add("ai_cancel", Runs::Inline, [&client](const Args& args, const CallContext&) -> Result {
    client.cancel(args.u32("requestId"));
    return Json(nullptr);
  });
}

}  // namespace orvane::ai
