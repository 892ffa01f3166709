#include "shell/asset_scheme.hpp"

#include <gio/gio.h>

#include <string>

// Generated with the UI assets.
extern "C" void orvane_ui_register_resource(void);

namespace orvane::shell {

namespace {

// Request paths begin with a slash and are appended as they are, so this has none at its end:
// "/index.html" becomes "/app/orvane/ui/index.html".
constexpr char kResourceRoot[] = "/app/orvane/ui";

void fail(WebKitURISchemeRequest* request, const char* message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message);
  webkit_uri_scheme_request_finish_error(request, error);
  // The request does not take over the error, so it is freed here.
  g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  if (!uri.starts_with("orvane://app/")) return fail(request, "Not found");
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  if (path.find("..") != std::string::npos) return fail(request, "Not found");

  GBytes* bytes = g_resources_lookup_data((kResourceRoot + path).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!bytes) return fail(request, "Not found");
  gsize size = g_bytes_get_size(bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // The stream holds its own reference to the bytes, so the body stays alive after this one is
  // dropped.
  g_bytes_unref(bytes);

  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  const std::string mime(mime_type_for(path));
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  // The header list replaces the response's headers, so it names the type again.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "orvane://app");
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace

// Suffixes are compared case-sensitively and at the very end: "app.js.map" is JSON, while
// "LOGO.PNG" falls through to the binary type. Since serve sends "nosniff", a new kind of asset
// needs its own line here for the page to use it as that type.
std::string_view mime_type_for(std::string_view path) {
  auto ends = [&](std::string_view ext) { return path.ends_with(ext); };
  if (ends(".html")) return "text/html; charset=utf-8";
  if (ends(".js") || ends(".mjs")) return "text/javascript; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".json") || ends(".map")) return "application/json";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".png")) return "image/png";
  if (ends(".ico")) return "image/x-icon";
  if (ends(".woff2")) return "font/woff2";
  if (ends(".woff")) return "font/woff";
  if (ends(".ttf")) return "font/ttf";
  if (ends(".otf")) return "font/otf";
  if (ends(".txt")) return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

void register_asset_scheme(WebKitWebContext* context) {
  // The static initialiser runs the generated registration once per process, however many contexts
  // are set up; the comma expression only gives it a value to store.
  static const bool registered = (orvane_ui_register_resource(), true);
  (void)registered;
  webkit_web_context_register_uri_scheme(context, "orvane", serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "orvane");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "orvane");
}

}  // namespace orvane::shell
