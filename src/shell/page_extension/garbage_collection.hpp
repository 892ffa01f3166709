#pragma once
// Full collections of the web process's script heap on the page's request (see the .cpp).
#include <webkit2/webkit-web-extension.h>

namespace orvane::shell {

// Handles the host's "orvane.collect" for `page`: answers `message` with "orvane.collected" once
// a collection has run for it (true), or at once when too many requests already wait (false).
// Main thread only.
void request_collection(WebKitWebPage* page, WebKitUserMessage* message);

}  // namespace orvane::shell
