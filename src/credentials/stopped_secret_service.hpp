#pragma once
// For tests against a real Secret Service daemon (scripts/with-secret-service.sh): stops the
// daemon that owns org.freedesktop.secrets for as long as the object lives, as a keyring that
// hangs (or is still starting at login) does: calls reach the bus and are never answered.
#include <gio/gio.h>
#include <signal.h>
#include <sys/types.h>

#include <stdexcept>
#include <string>

namespace orvane::credentials::testing {

// The process id of the daemon that owns the Secret Service name on the session bus.
inline pid_t secret_service_pid() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::string text = error->message;
    g_error_free(error);
    throw std::runtime_error("no session bus: " + text);
  }
  GVariant* reply =
      g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "GetConnectionUnixProcessID", g_variant_new("(s)", "org.freedesktop.secrets"),
                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  g_object_unref(bus);
  if (!reply) {
    std::string text = error->message;
    g_error_free(error);
    throw std::runtime_error("no Secret Service on the bus: " + text);
  }
  guint32 pid = 0;
  g_variant_get(reply, "(u)", &pid);
  g_variant_unref(reply);
  return static_cast<pid_t>(pid);
}

class StoppedSecretService {
 public:
  StoppedSecretService() : pid_(secret_service_pid()) { ::kill(pid_, SIGSTOP); }
  ~StoppedSecretService() { ::kill(pid_, SIGCONT); }
  StoppedSecretService(const StoppedSecretService&) = delete;
  StoppedSecretService& operator=(const StoppedSecretService&) = delete;

 private:
  pid_t pid_;
};

}  // namespace orvane::credentials::testing
