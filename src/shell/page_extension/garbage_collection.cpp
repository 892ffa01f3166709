// A page asks for a collection when it has just dropped a large part of its objects: a closed
// terminal with its emulator, its buffers and its elements. The engine frees those only at its next
// full collection, and its own heuristics may put that off until the heap holds several times what
// is live; the elements and buffers that hang off the dead objects stay in memory as long. So the
// page asks, and the collection runs here on the page's main thread.
//
// Every page of the process shares one heap, so one schedule serves them all: a collection a second
// after the first request, so that a burst of closes shares it, and then none for five seconds.
// With a heap of what a few terminals keep, one takes about 10 ms.
//
// A collection frees the dead objects, but not what the engine built around them and keeps: the
// code its optimising compilers made for the code that opens and closes tabs, caches of styles and
// fonts, free pages its allocators hold. Over the first hundred tabs or so that adds some 50 MiB,
// which only the engine's own response to memory pressure gives back. So, when the process has
// grown by a margin since it last did, the collection is that release instead (see release_memory).
#include "shell/page_extension/garbage_collection.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "shell/page_extension/memory_release.hpp"

namespace orvane::shell {
namespace {

constexpr gint64 kDelay = G_USEC_PER_SEC;    // from the first request
constexpr gint64 kGap = 5 * G_USEC_PER_SEC;  // from the last collection
constexpr std::size_t kMaxWaiting = 64;
// A release takes about 40 ms on the main thread, and the engine's compilers warm up again after
// it, so it waits for growth worth that. While they warm up, each tab opened and closed adds some
// 400 KiB: one closed every few seconds brings a release about once a minute.
constexpr std::size_t kReleaseMargin = std::size_t{8} << 20;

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

// WebKit's own response to the system running short of memory: it drops the engine's compiled
// code and its caches of fonts, styles and resources, runs a full collection and gives free pages
// back. Its public settings run it only while the process is over a fixed size, which says nothing
// for a terminal, whose scrollback is live memory; so it runs here on growth instead. It is found
// by name; where this build of the engine does not export it, the plain collection runs. The names
// carry the parameter types (two enums the size of a bool), so a changed signature is a missing
// name rather than a wrong call.
using PressureHandler = void* (*)();
using ReleaseMemory = void (*)(void* handler, bool critical, bool synchronous);

bool release_memory() {
  static const auto handler =
      reinterpret_cast<PressureHandler>(dlsym(RTLD_DEFAULT, "_ZN3WTF21MemoryPressureHandler9singletonEv"));
  static const auto release = reinterpret_cast<ReleaseMemory>(
      dlsym(RTLD_DEFAULT, "_ZN3WTF21MemoryPressureHandler13releaseMemoryENS_8CriticalENS_11SynchronousE"));
  if (!handler || !release) return false;
  release(handler(), /*critical=*/true, /*synchronous=*/true);
  return true;
}

std::optional<std::size_t> process_size() {
  gchar* text = nullptr;
  if (!g_file_get_contents("/proc/self/statm", &text, nullptr, nullptr)) return std::nullopt;
  auto bytes = anonymous_resident_bytes(text, static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
  g_free(text);
  return bytes;
}

// A release in place of the collection when the process has grown by the margin; false when the
// collection is still to run.
bool release_if_grown() {
  static ReleaseSchedule releases(kReleaseMargin);
  auto now = process_size();
  if (!now || !releases.due(*now) || !release_memory()) return false;
  if (auto after = process_size()) releases.released(*after);
  return true;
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
      if (!release_if_grown()) full_collection()(context);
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
