#include "shell/pending_reply.hpp"

namespace orvane::shell {

PendingReply::PendingReply(JSCValue* message, WebKitScriptMessageReply* reply)
    : context_(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))),
      reply_(webkit_script_message_reply_ref(reply)) {}

PendingReply::~PendingReply() {
  if (reply_) {
    try {
      err("the host dropped the request");
    } catch (...) {
      // Out of memory building the answer: the page's request stays unanswered, but nothing leaks.
      webkit_script_message_reply_unref(reply_);
    }
  }
  g_object_unref(context_);
}

void PendingReply::ok(const Json& result) { finish(Json{{"ok", result}}); }

void PendingReply::err(const std::string& text) { finish(Json{{"err", text}}); }

void PendingReply::finish(const Json& envelope) {
  if (!reply_) return;
  // Invalid UTF-8 inside a result is replaced rather than failing the whole answer.
  std::string text = envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
  JSCValue* value = jsc_value_new_string(context_, text.c_str());
  webkit_script_message_reply_return_value(reply_, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(reply_);
  reply_ = nullptr;
}

}  // namespace orvane::shell
