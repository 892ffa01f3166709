// Loaded by each web process: hands channel messages that the host writes to a socket of the page's
// own to the page's bridge script, so that terminal output skips the web view's message path (a
// fresh shared-memory copy of every batch, and the conversions around it, in both processes).
//
// When a document of the page gets its script context, the extension tells the host, which answers
// with one end of a socket pair. A reader thread takes the host's frames (shell/page_frame.hpp)
// from it as they come, so the socket never fills while the page's main thread is busy parsing; the
// main thread hands each to the bridge's _deliver, exactly as the host's call through the web view
// would, and answers once the promise it returns settles: that answer is what lets the host send
// more on that channel. The host never has more than a few MiB per channel unanswered, which
// bounds what waits here. A broken frame, or the host closing its end, ends the socket.
#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/page_extension/garbage_collection.hpp"
#include "shell/page_frame.hpp"

namespace {

using namespace orvane::shell;

// More than a socket holds at a time with the kernel's default buffer sizes.
constexpr std::size_t kReadSize = 512 * 1024;
constexpr char kPortKey[] = "orvane-page-port";
constexpr auto kWritable = static_cast<GIOCondition>(G_IO_OUT | G_IO_HUP | G_IO_ERR);

// Calls the bridge for one frame and reports back how its promise settled.
constexpr char kDeliverScript[] =
    "(function (deliver, settle) {"
    "  return function (id, data, kind) {"
    "    deliver(id, data, kind).then((known) => settle(id, known !== false), () => settle(id, true));"
    "  };"
    "})";

struct Frame {
  std::uint32_t channel;
  int kind;
  GBytes* payload;
};

// One document's socket. The reader thread fills `ready`; everything else is the main thread's.
struct Port {
  int fd = -1;
  std::mutex mutex;
  std::vector<Frame> ready;
  bool ended = false;        // the reader has stopped
  bool wake_posted = false;  // the main thread has been asked to deliver
  // Main thread only:
  JSCContext* context = nullptr;
  JSCValue* deliver = nullptr;        // made on the first frame, once the bridge script has run
  std::vector<std::uint8_t> answers;  // not yet written
  guint write_watch = 0;
  bool closed = false;  // the document is gone or the stream broke: no more deliveries

  ~Port() {
    for (Frame& frame : ready) g_bytes_unref(frame.payload);
    if (deliver) g_object_unref(deliver);
    if (context) g_object_unref(context);
    if (fd >= 0) ::close(fd);
  }
};

using PortRef = std::shared_ptr<Port>;

void close_port(Port& port) {
  if (port.closed) return;
  port.closed = true;
  if (port.write_watch) g_source_remove(port.write_watch);
  port.write_watch = 0;
  // The page's function holds the port through its settle callback: let the collector have both.
  g_clear_object(&port.deliver);
  // Wakes the reader, which then ends; the descriptor is closed with the last reference.
  ::shutdown(port.fd, SHUT_RDWR);
}

gboolean on_writable(gint, GIOCondition, gpointer data);

void delete_port_ref(gpointer data) { delete static_cast<PortRef*>(data); }

void write_answers(const PortRef& ref) {
  Port& port = *ref;
  std::size_t written = 0;
  while (!port.closed && written < port.answers.size()) {
    ssize_t n =
        ::send(port.fd, port.answers.data() + written, port.answers.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!port.write_watch)
        port.write_watch =
            g_unix_fd_add_full(G_PRIORITY_DEFAULT, port.fd, kWritable, on_writable, new PortRef(ref), delete_port_ref);
      break;
    }
    if (n <= 0) {
      close_port(port);
      return;
    }
    written += static_cast<std::size_t>(n);
  }
  port.answers.erase(port.answers.begin(), port.answers.begin() + static_cast<std::ptrdiff_t>(written));
}

gboolean on_writable(gint, GIOCondition, gpointer data) {
  const PortRef& ref = *static_cast<PortRef*>(data);
  ref->write_watch = 0;
  write_answers(ref);
  return G_SOURCE_REMOVE;
}

void on_settled(guint channel, gboolean consumed, gpointer data) {
  const PortRef& ref = *static_cast<PortRef*>(data);
  if (ref->closed) return;
  const Answer bytes = answer(channel, consumed);
  ref->answers.insert(ref->answers.end(), bytes.begin(), bytes.end());
  if (!ref->write_watch) write_answers(ref);
}

// The page's function that takes one frame, made once per document.
JSCValue* deliver_function(const PortRef& ref) {
  Port& port = *ref;
  if (port.deliver) return port.deliver;
  JSCValue* bridge = jsc_context_get_value(port.context, "__ORVANE__");
  JSCValue* method = jsc_value_is_object(bridge) ? jsc_value_object_get_property(bridge, "_deliver") : nullptr;
  if (method && jsc_value_is_function(method)) {
    JSCValue* bound = jsc_value_object_invoke_method(method, "bind", JSC_TYPE_VALUE, bridge, G_TYPE_NONE);
    JSCValue* settle = jsc_value_new_function(port.context, nullptr, G_CALLBACK(on_settled), new PortRef(ref),
                                              delete_port_ref, G_TYPE_NONE, 2, G_TYPE_UINT, G_TYPE_BOOLEAN);
    JSCValue* make = jsc_context_evaluate(port.context, kDeliverScript, -1);
    if (bound && make && jsc_value_is_function(make))
      port.deliver = jsc_value_function_call(make, JSC_TYPE_VALUE, bound, JSC_TYPE_VALUE, settle, G_TYPE_NONE);
    if (port.deliver && !jsc_value_is_function(port.deliver)) g_clear_object(&port.deliver);
    if (make) g_object_unref(make);
    g_object_unref(settle);
    if (bound) g_object_unref(bound);
  }
  if (method) g_object_unref(method);
  g_object_unref(bridge);
  jsc_context_clear_exception(port.context);
  return port.deliver;
}

// Main thread: hands every frame the reader has taken to the page.
gboolean deliver_ready(gpointer data) {
  const PortRef& ref = *static_cast<PortRef*>(data);
  Port& port = *ref;
  std::vector<Frame> frames;
  bool ended = false;
  {
    std::lock_guard lock(port.mutex);
    frames.swap(port.ready);
    ended = port.ended;
    port.wake_posted = false;
  }
  for (Frame& frame : frames) {
    JSCValue* deliver = port.closed ? nullptr : deliver_function(ref);
    if (deliver) {
      JSCValue* text = jsc_value_new_string_from_bytes(port.context, frame.payload);
      JSCValue* result = jsc_value_function_call(deliver, G_TYPE_UINT, frame.channel, JSC_TYPE_VALUE, text, G_TYPE_INT,
                                                 frame.kind, G_TYPE_NONE);
      if (result) g_object_unref(result);
      g_object_unref(text);
      if (jsc_context_get_exception(port.context)) {
        jsc_context_clear_exception(port.context);
        close_port(port);
      }
    } else {
      close_port(port);
    }
    g_bytes_unref(frame.payload);
  }
  if (ended) close_port(port);
  return G_SOURCE_REMOVE;
}

// The reader thread: frames from the socket, handed to the main thread in batches.
void read_frames(PortRef ref) {
  Port& port = *ref;
  // Left uninitialised: only what reads fill is ever touched.
  const auto chunk = std::make_unique_for_overwrite<std::uint8_t[]>(kReadSize);
  std::vector<std::uint8_t> unread;  // the start of a frame that a read cut off
  for (;;) {
    ssize_t n = ::read(port.fd, chunk.get(), kReadSize);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::span<const std::uint8_t> rest(chunk.get(), static_cast<std::size_t>(n));
    const bool joined = !unread.empty();
    if (joined) {
      unread.insert(unread.end(), rest.begin(), rest.end());
      rest = unread;
    }
    std::vector<Frame> frames;
    bool broken = false;
    for (;;) {
      FrameRead frame = read_frame(rest);
      if (frame.status == FrameRead::Status::incomplete) break;
      if (frame.status == FrameRead::Status::broken) {
        broken = true;
        break;
      }
      frames.push_back({frame.channel, frame.kind, g_bytes_new(frame.payload.data(), frame.payload.size())});
      rest = rest.subspan(frame.size);
    }
    if (joined)
      unread.erase(unread.begin(), unread.end() - static_cast<std::ptrdiff_t>(rest.size()));
    else
      unread.assign(rest.begin(), rest.end());
    if (!frames.empty()) {
      std::lock_guard lock(port.mutex);
      port.ready.insert(port.ready.end(), frames.begin(), frames.end());
      if (!port.wake_posted) {
        port.wake_posted = true;
        g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, deliver_ready, new PortRef(ref), delete_port_ref);
      }
    }
    if (broken) break;
  }
  {
    std::lock_guard lock(port.mutex);
    port.ended = true;
  }
  // The last word goes to the main thread, which also drops this thread's reference there: the
  // script values the port holds are the main thread's to release.
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, deliver_ready, new PortRef(std::move(ref)), delete_port_ref);
}

void forget_port(gpointer data) {
  auto* ref = static_cast<PortRef*>(data);
  close_port(**ref);
  delete ref;
}

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  const char* name = webkit_user_message_get_name(message);
  if (std::strcmp(name, "orvane.collect") == 0) {
    request_collection(page, message);
    return TRUE;
  }
  if (std::strcmp(name, "orvane.pipe") != 0) return FALSE;
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  auto* context = static_cast<JSCContext*>(g_object_get_data(G_OBJECT(page), "orvane-page-context"));
  if (!fds || g_unix_fd_list_get_length(fds) != 1 || !context) return TRUE;
  int fd = g_unix_fd_list_get(fds, 0, nullptr);
  if (fd < 0) return TRUE;
  auto port = std::make_shared<Port>();
  port->fd = fd;
  port->context = JSC_CONTEXT(g_object_ref(context));
  // Replacing the document's earlier port, if any, closes it.
  g_object_set_data_full(G_OBJECT(page), kPortKey, new PortRef(port), forget_port);
  std::thread(read_frames, std::move(port)).detach();
  return TRUE;
}

// A new document in the page: its script context is the one frames go to, and the host learns
// that this page has the extension.
void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  g_object_set_data(G_OBJECT(page), kPortKey, nullptr);
  g_object_set_data_full(G_OBJECT(page), "orvane-page-context", webkit_frame_get_js_context(frame), g_object_unref);
  webkit_web_page_send_message_to_view(page, webkit_user_message_new("orvane.page-ready", nullptr), nullptr, nullptr,
                                       nullptr);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
}
