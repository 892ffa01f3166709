/*
 * Stores, reads and removes secrets through libsecret's asynchronous calls, made to look
 * synchronous. A backend method builds the lookup attributes from the entry and hands `run` a
 * start and a finish step. `run` creates a `Pending`, whose private main context delivers both the
 * reply and the time-out to the calling thread, and turns a GLib error into a `Failure`. The
 * methods share no state but the time limit, so calls from different threads do not meet here.
 */
#include "credentials/secret_service_backend.hpp"

#include <libsecret/secret.h>

#include <string>

namespace orvane::credentials {

namespace {

// The list of attributes ends at the entry with the null name. With SECRET_SCHEMA_NONE the schema
// name is matched too, so changing it would hide items stored earlier. The object is static
// because libsecret gets a pointer to it.
const SecretSchema* schema() {
  static const SecretSchema value = {"app.orvane.Secret",
                                     SECRET_SCHEMA_NONE,
                                     {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                     0,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr};
  return &value;
}

// Borrows the strings of the entry: the table has no free functions, so the entry must outlive it.
// GLib takes untyped mutable pointers, hence the casts. Copying is deleted because a second
// destructor would drop a reference it does not own.
struct HashTable {
  GHashTable* table;
  explicit HashTable(const Entry& entry) : table(g_hash_table_new(g_str_hash, g_str_equal)) {
    g_hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(entry.service.c_str()));
    g_hash_table_insert(table, const_cast<char*>("account"), const_cast<char*>(entry.account.c_str()));
  }
  ~HashTable() { g_hash_table_unref(table); }
  HashTable(const HashTable&) = delete;
  HashTable& operator=(const HashTable&) = delete;
};

// One asynchronous libsecret call driven on a private main context, so that it works from any
// thread and gives up after the time-out. The state is on the heap: should the call ignore its
// cancellation, the state is left to the (never again iterated) context instead of freed.
class Pending {
 public:
  Pending() : context_(g_main_context_new()), cancellable_(g_cancellable_new()) {}
  ~Pending() {
    if (result_) g_object_unref(result_);
    g_object_unref(cancellable_);
    g_main_context_unref(context_);
  }
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;

  GMainContext* context() const { return context_; }
  GCancellable* cancellable() const { return cancellable_; }
  // GLib only lends the result for the length of the callback, so a reference is taken here and
  // dropped in the destructor. Setting `result_` is what ends the loops in `wait`.
  static void ready(GObject*, GAsyncResult* result, gpointer self) {
    static_cast<Pending*>(self)->result_ = G_ASYNC_RESULT(g_object_ref(result));
  }
  GAsyncResult* result() const { return result_; }
  bool timed_out() const { return timed_out_; }

  // Iterates the private context until the call finishes; false if it never did.
  bool wait(std::chrono::milliseconds timeout) {
    GSource* timer = g_timeout_source_new(static_cast<guint>(timeout.count()));
    g_source_set_callback(timer, &Pending::on_timeout, this, nullptr);
    // The timer must sit on the private context: the loop below blocks in each iteration, and only
    // a source of this context can wake it when no reply comes.
    g_source_attach(timer, context_);
    while (!result_ && !timed_out_) g_main_context_iteration(context_, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
    // A reply that arrives during the grace period counts as well, even a successful one. With a
    // limit of 300 ms the whole wait can thus last about 1.3 s.
    if (result_) return true;
    // Cancelled: the call reports G_IO_ERROR_CANCELLED shortly; allow it one more second.
    GSource* grace = g_timeout_source_new(1000);
    bool grace_over = false;
    g_source_set_callback(
        grace,
        [](gpointer flag) -> gboolean {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &grace_over, nullptr);
    g_source_attach(grace, context_);
    while (!result_ && !grace_over) g_main_context_iteration(context_, TRUE);
    // The callback points at the local `grace_over`, so the source has to be off the context
    // before this function returns.
    g_source_destroy(grace);
    g_source_unref(grace);
    return result_ != nullptr;
  }

 private:
  static gboolean on_timeout(gpointer self) {
    auto* pending = static_cast<Pending*>(self);
    pending->timed_out_ = true;
    // Cancelling does not finish the call by itself; its callback still has to be delivered, which
    // is why `wait` goes on iterating.
    g_cancellable_cancel(pending->cancellable_);
    return G_SOURCE_REMOVE;
  }
  GMainContext* context_;
  GCancellable* cancellable_;
  GAsyncResult* result_ = nullptr;
  bool timed_out_ = false;
};

Failure timeout_failure() { return no_storage_access("the Secret Service did not answer in time"); }

// Sorts a GLib error into a `Failure`. Time-outs are tested first because their domains also match
// the broader test for an unreachable service below, which would pass on the library's text
// instead of the fixed one. A cancellation counts as a time-out only when our own timer fired. The
// caller keeps ownership of `error`.
Failure failure_of(GError* error, bool timed_out) {
  if (timed_out && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return timeout_failure();
  // D-Bus's own time-out: another call may have started the connection to a service that never
  // answers, and this call waited on it.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY))
    return timeout_failure();
  std::string text = error->message ? error->message : "unknown error";
  // A locked keyring is grouped with bus and I/O errors; other libsecret errors become platform
  // failures.
  bool unreachable = error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR ||
                     g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED);
  return unreachable ? no_storage_access(text) : platform_failure(text);
}

// Runs `start(pending)` and then `finish(result, &error)` on the private context.
template <typename Start, typename Finish>
auto run(std::chrono::milliseconds timeout, Start start, Finish finish)
    -> std::expected<decltype(finish(nullptr, nullptr)), Failure> {
  // A plain pointer, since ownership depends on the outcome: deleted below once the call has
  // finished, kept alive when a late callback could still write to it.
  auto* pending = new Pending();
  // An asynchronous GLib call reports to the context that is the thread's default when it starts,
  // so the push must come before `start`. The pop has to follow on the same thread.
  g_main_context_push_thread_default(pending->context());
  start(*pending);
  bool finished = pending->wait(timeout);
  g_main_context_pop_thread_default(pending->context());
  if (!finished) return std::unexpected(timeout_failure());  // `pending` is left to the context
  GError* error = nullptr;
  // `finish` needs the result that `pending` holds, so it runs before the delete, and the time-out
  // flag is copied out for the same reason.
  auto value = finish(pending->result(), &error);
  bool timed_out = pending->timed_out();
  delete pending;
  if (error) {
    Failure failure = failure_of(error, timed_out);
    g_error_free(error);
    return std::unexpected(failure);
  }
  return value;
}

class SecretServiceBackend final : public Backend {
 public:
  explicit SecretServiceBackend(std::chrono::milliseconds timeout) : timeout_(timeout) {}

  Outcome<void> write(const Entry& entry, std::span<const std::uint8_t> blob) override {
    HashTable attributes(entry);
    // libsecret copies the value into its own non-pageable memory, which it wipes when freed.
    SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(blob.data()), static_cast<gssize>(blob.size()),
                                          "application/octet-stream");
    auto done = run(
        timeout_,
        [&](Pending& p) {
          secret_password_storev_binary(schema(), attributes.table, SECRET_COLLECTION_DEFAULT, entry.target.c_str(),
                                        value, p.cancellable(), &Pending::ready, &p);
        },
        [](GAsyncResult* result, GError** error) { return secret_password_store_finish(result, error); });
    secret_value_unref(value);
    if (!done) return std::unexpected(done.error());
    // The call may also report FALSE without setting an error.
    if (!*done) return std::unexpected(platform_failure("the item was not stored"));
    return {};
  }

  Outcome<std::optional<SecretBytes>> read(const Entry& entry) override {
    HashTable attributes(entry);
    auto found = run(
        timeout_,
        [&](Pending& p) { secret_password_lookupv(schema(), attributes.table, p.cancellable(), &Pending::ready, &p); },
        [](GAsyncResult* result, GError** error) { return secret_password_lookup_binary_finish(result, error); });
    if (!found) return std::unexpected(found.error());
    SecretValue* value = *found;
    // Null without an error means that no item matched: success with an empty optional, distinct
    // from the failure returned above.
    if (!value) return std::optional<SecretBytes>();
    gsize length = 0;
    const gchar* data = secret_value_get(value, &length);
    // `data` belongs to `value`, so the bytes are copied before the reference is dropped.
    SecretBytes bytes(std::span(reinterpret_cast<const std::uint8_t*>(data), length));
    secret_value_unref(value);
    return std::optional<SecretBytes>(std::move(bytes));
  }

  Outcome<bool> remove(const Entry& entry) override {
    HashTable attributes(entry);
    auto removed = run(
        timeout_,
        [&](Pending& p) { secret_password_clearv(schema(), attributes.table, p.cancellable(), &Pending::ready, &p); },
        [](GAsyncResult* result, GError** error) { return secret_password_clear_finish(result, error); });
    if (!removed) return std::unexpected(removed.error());
    return *removed != FALSE;  // FALSE: there was no such item
  }

 private:
  std::chrono::milliseconds timeout_;
};

}  // namespace

std::unique_ptr<Backend> make_secret_service_backend(std::chrono::milliseconds timeout) {
  return std::make_unique<SecretServiceBackend>(timeout);
}

}  // namespace orvane::credentials
