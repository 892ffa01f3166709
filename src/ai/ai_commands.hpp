#pragma once
#include "ai/ai_client.hpp"
#include "lib/bridge/registry.hpp"

namespace orvane::ai {

// ai_has_key, ai_set_key, ai_models, ai_chat and ai_cancel. All but ai_cancel wait for the
// keyring or the network and run off the UI thread; ai_cancel only flags the stream and wakes it.
void register_ai_commands(bridge::Registry& registry, AiClient& client);

}  // namespace orvane::ai
