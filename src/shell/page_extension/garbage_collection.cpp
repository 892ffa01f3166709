// A page asks for a collection when it has just dropped a large part of its objects: a closed
// terminal with its emulator, its buffers and its elements. The engine frees those only at its next
// full collection, and its own heuristics may put that off until the heap holds several times what
// is live; the elements and buffers that hang off the dead objects stay in memory as long. So the
// page asks, and the collection runs here on the page's main thread.
//
// Every page of the process shares one heap, so one schedule serves them all: a collection a second
// after the first request, so that a burst of closes shares it, and then none for five seconds.
// With a heap of what a few terminals keep, one takes about 10 ms.
#include "shell/page_extension/garbage_collection.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace orvane::shell {
namespace {

constexpr gint64 kDelay = G_USEC_PER_SEC;    // from the first request
constexpr gint64 kGap = 5 * G_USEC_PER_SEC;  // from the last collection
constexpr std::size_t kMaxWaiting = 64;

using Collect = void (*)(JSContextRef);

// The engine's synchronous full collection. Where the engine does not export it, the public call,
// which only tells the engine that a graph was abandoned and so brings its next collection closer.
Collect full_collection() {
  static const Collect collect = [] {
    void* symbol = dlsym(RTLD_DEFAULT, "JSSynchronousGarbageCollectForDebugging");
    return symbol ? reinterpret_cast<Collect>(symbol) : &JSGarbageCollect;
  }();
  return collect;
}

struct Schedule {
  guint source = 0;
  gint64 last = 0;  // monotonic time of the last collection; 0 before the first
  GWeakRef page{};  // the page that asked last: its script context leads to the heap
  std::vector<WebKitUserMessage*> waiting;
};

Schedule& schedule() {
  static Schedule instance;
  return instance;
}

void answer(WebKitUserMessage* message, bool collected) {
  webkit_user_message_send_reply(message,
                                 webkit_user_message_new("orvane.collected", g_variant_new_boolean(collected)));
}

gboolean collect_now(gpointer) {
  Schedule& s = schedule();
  s.source = 0;
  bool collected = false;
  if (auto* page = static_cast<WebKitWebPage*>(g_weak_ref_get(&s.page))) {
    // The engine's C interface takes the context in its own type, which only this accessor gives.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    JSGlobalContextRef context = webkit_frame_get_javascript_global_context(webkit_web_page_get_main_frame(page));
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (context) {
      full_collection()(context);
      collected = true;
    }
    g_object_unref(page);
  }
  s.last = g_get_monotonic_time();
  for (WebKitUserMessage* message : std::exchange(s.waiting, {})) {
    answer(message, collected);
    g_object_unref(message);
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

void request_collection(WebKitWebPage* page, WebKitUserMessage* message) {
  Schedule& s = schedule();
  g_weak_ref_set(&s.page, page);
  if (s.waiting.size() >= kMaxWaiting) {
    answer(message, false);  // the pending collection covers it all the same
  } else {
    s.waiting.push_back(WEBKIT_USER_MESSAGE(g_object_ref(message)));
  }
  if (s.source) return;
  gint64 wait = kDelay;
  if (s.last) wait = std::max(wait, s.last + kGap - g_get_monotonic_time());
  s.source = g_timeout_add(static_cast<guint>(wait / 1000), collect_now, nullptr);
}

}  // namespace orvane::shell
