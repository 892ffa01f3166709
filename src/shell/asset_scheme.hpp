#pragma once
#include <webkit2/webkit2.h>
#include <string_view>

namespace orvane::shell {

// What the page may load: only itself (and data: for images and fonts); inline styles are
// needed by the terminal emulator; scripts only from the page.
inline constexpr char kContentSecurityPolicy[] =
    "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
    "font-src 'self' data:; script-src 'self'";

// The MIME type served for an asset path.
std::string_view mime_type_for(std::string_view path);

// Serves the UI files stored in the executable under orvane://app/ with the policy above.
void register_asset_scheme(WebKitWebContext* context);

}  // namespace orvane::shell
