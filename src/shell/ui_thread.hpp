#pragma once
#include <functional>

namespace orvane::shell {

// Queues `fn` to run on the UI thread's main loop. Callable from any thread; calls posted from
// one thread run in the order posted.
void post_to_ui(std::function<void()> fn);

}  // namespace orvane::shell
