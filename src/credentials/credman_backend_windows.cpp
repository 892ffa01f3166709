/*
 * Stores each entry as one generic credential through CredWriteW, CredReadW and CredDeleteW. Names
 * are widened to UTF-16 first, and the target name alone finds a record again. A missing record is
 * a normal answer, empty from read and false from remove; other errors go through windows_failure.
 * The class keeps no state between calls.
 */
#include <windows.h>
// windows.h first: wincred.h needs its types.
#include <wincred.h>

#include <string>

#include "credentials/credman_backend.hpp"
#include "lib/files/windows_text.hpp"

namespace orvane::credentials {

namespace {

class CredentialManagerBackend final : public Backend {
 public:
  Outcome<void> write(const Entry& entry, std::span<const std::uint8_t> blob) override {
    // Kept as named, mutable strings because the record takes non-const pointers into them, which
    // must stay valid until CredWriteW returns.
    std::wstring target = windows::widen(entry.target);
    std::wstring user = windows::widen(entry.user);
    std::wstring comment = windows::widen(entry.comment);
    std::wstring alias;
    // The system reads the blob from a copy of our own, which is zeroed once the call returns.
    SecretBytes copy(blob);
    CREDENTIALW record{};
    record.Flags = 0;
    record.Type = CRED_TYPE_GENERIC;
    record.TargetName = target.data();
    record.Comment = comment.data();
    record.CredentialBlobSize = static_cast<DWORD>(copy.size());
    record.CredentialBlob = copy.size() ? copy.data() : nullptr;
    record.Persist = CRED_PERSIST_ENTERPRISE;
    record.AttributeCount = 0;
    record.Attributes = nullptr;
    record.TargetAlias = alias.data();
    record.UserName = user.data();
    // GetLastError has to be read before any other system call can overwrite it.
    if (!::CredWriteW(&record, 0)) return std::unexpected(windows_failure(::GetLastError()));
    return {};
  }

  Outcome<std::optional<SecretBytes>> read(const Entry& entry) override {
    const std::wstring target = windows::widen(entry.target);
    PCREDENTIALW found = nullptr;
    if (!::CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &found)) {
      const DWORD err = ::GetLastError();
      if (err == ERROR_NOT_FOUND) return std::optional<SecretBytes>();
      return std::unexpected(windows_failure(err));
    }
    SecretBytes value(std::span<const std::uint8_t>(found->CredentialBlob, found->CredentialBlobSize));
    // CredFree only releases the buffer, so the secret in it is zeroed first, and only after value
    // has been filled from it.
    cleanse(found->CredentialBlob, found->CredentialBlobSize);
    ::CredFree(found);
    return std::optional<SecretBytes>(std::move(value));
  }

  Outcome<bool> remove(const Entry& entry) override {
    const std::wstring target = windows::widen(entry.target);
    if (::CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) return true;
    const DWORD err = ::GetLastError();
    // Nothing to delete is success with false, which lets a repeated delete pass.
    if (err == ERROR_NOT_FOUND) return false;
    return std::unexpected(windows_failure(err));
  }
};

}  // namespace

std::unique_ptr<Backend> make_credential_manager_backend() { return std::make_unique<CredentialManagerBackend>(); }

}  // namespace orvane::credentials
