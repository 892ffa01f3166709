/*
 * Offers setting and checking a connection's secret as bridge commands that pass through to the
 * store under the SSH service name. A store error text becomes the call's error unchanged.
 */
#include "credentials/credential_commands.hpp"

#include "credentials/secret_buffer.hpp"

namespace orvane::credentials {

void register_credential_commands(bridge::Registry& registry, CredentialStore& store) {
  registry.add("connection_secret_set", bridge::Runs::Task,
               [&store](const bridge::Args& args, const bridge::CallContext&) -> bridge::Result {
                 // Both commands upper-case the id, so "ab12cd" and "AB12CD" reach the same entry.
                 std::string id = upper_case_id(args.string("id"));
                 // null (or no value) deletes, like the empty text.
                 std::optional<std::string> given = args.optional_string("secret");
                 // Built before the argument is wiped, because the view points into that string.
                 // The wipe covers the capacity, not just the length, to reach bytes past the
                 // current end.
                 SecretText secret(given ? std::string_view(*given) : std::string_view());
                 // The analyzer takes optional::operator-> for a reallocation of the string.
                 // NOLINTNEXTLINE(clang-analyzer-cplusplus.InnerPointer)
                 if (given) cleanse(given->data(), given->capacity());
                 auto stored = store.store_secret(kSshService, id, secret.view());
                 if (!stored) return std::unexpected(stored.error());
                 return Json(nullptr);
               });
  registry.add("connection_secret_exists", bridge::Runs::Task,
               [&store](const bridge::Args& args, const bridge::CallContext&) -> bridge::Result {
                 auto exists = store.secret_exists(kSshService, upper_case_id(args.string("id")));
                 if (!exists) return std::unexpected(exists.error());
                 return Json(*exists);
               });
}

}  // namespace orvane::credentials
