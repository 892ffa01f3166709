#pragma once
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "lib/bridge/json.hpp"

namespace orvane::shell {

// The answer owed to one bridge message. Must be answered and dropped on the UI thread.
// The page receives {"ok": result} or {"err": text}; dropping it unanswered answers with an error.
class PendingReply {
 public:
  PendingReply(JSCValue* message, WebKitScriptMessageReply* reply);
  ~PendingReply();
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void ok(const Json& result);
  void err(const std::string& text);

 private:
  void finish(const Json& envelope);
  JSCContext* context_;
  WebKitScriptMessageReply* reply_;
};

using ReplyPtr = std::shared_ptr<PendingReply>;

}  // namespace orvane::shell
