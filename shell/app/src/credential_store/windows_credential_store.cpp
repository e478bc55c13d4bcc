/*
 * Keeps one password per key in the Windows Credential Manager as a generic credential.
 * WindowsCredentialStore::open converts the key's texts to UTF-16 once and hands them to a
 * WindowsCredentialEntry. That entry's read, write and remove each make a single Credential
 * Manager call by that target name. Passwords cross the boundary as UTF-8 in SecretText and as
 * UTF-16 in the credential blob, and the temporary copies made here in either encoding are zeroed
 * before they are dropped.
 */
#include "windows_credential_store.h"

#ifndef _WIN32
#error "windows_credential_store.cpp is built only on Windows"
#endif

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <wincred.h>

#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/secret_text.h"

#ifndef WC_ERR_INVALID_CHARS
// Supplies the flag where the Windows headers lack it, so toUtf8 can still reject unpaired
// surrogates.
#define WC_ERR_INVALID_CHARS 0x00000080
#endif

#if defined(_MSC_VER)
#pragma comment(lib, "advapi32.lib")
#endif

namespace kestrel::shell::app {
namespace {

// clear() alone would leave the characters in the buffer, so their bytes are zeroed first.
void wipeWide(std::wstring& text) {
  if (!text.empty()) wipeBytes(text.data(), text.size() * sizeof(wchar_t));
  text.clear();
}

// UTF-8 to UTF-16; false for text that is not UTF-8 or too long.
bool toUtf16(std::string_view text, std::wstring& out) {
  out.clear();
  // An empty text converts to an empty string without asking the converter, which treats a zero
  // length as an error.
  if (text.empty()) return true;
  // The Win32 converter takes an int length, so longer input is refused here rather than cut short
  // by the cast below.
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return false;
  const int length = static_cast<int>(text.size());
  // With no buffer, this first pass only measures the number of UTF-16 units needed. It returns 0
  // when MB_ERR_INVALID_CHARS meets an invalid UTF-8 sequence; the 2-byte "é" gives 1.
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (units <= 0) return false;
  out.resize(static_cast<std::size_t>(units));
  // The second pass writes into the sized buffer. A different count leaves partial text, which is
  // zeroed because it may be part of a password.
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, out.data(), units) != units) {
    wipeWide(out);
    return false;
  }
  return true;
}

// UTF-16 to UTF-8; false for unpaired surrogates.
bool toUtf8(const wchar_t* units, int count, std::string& out) {
  out.clear();
  if (count == 0) return true;
  // Uses the same measure-then-convert steps as toUtf16. WC_ERR_INVALID_CHARS makes an unpaired
  // surrogate fail instead of becoming a replacement character.
  const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, units, count, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return false;
  out.resize(static_cast<std::size_t>(bytes));
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, units, count, out.data(), bytes, nullptr, nullptr) != bytes) {
    wipeText(out);
    return false;
  }
  return true;
}

class WindowsCredentialEntry final : public CredentialEntry {
 public:
  WindowsCredentialEntry(std::wstring target, std::wstring user, std::wstring comment)
      : target_(std::move(target)), user_(std::move(user)), comment_(std::move(comment)) {}

  Outcome<std::optional<SecretText>> read() override {
    PCREDENTIALW credential = nullptr;
    // A missing credential is an answer, not an error: ERROR_NOT_FOUND gives an empty optional,
    // and any other error gives a failure.
    if (!CredReadW(target_.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
      if (GetLastError() == ERROR_NOT_FOUND) return std::optional<SecretText>();
      return Failure{"CredReadW failed"};
    }
    const DWORD size = credential->CredentialBlobSize;
    std::optional<SecretText> found;
    // The blob must hold whole UTF-16 units and fit the int count that toUtf8 takes. A 7-byte blob
    // is refused because 7 % 2 is 1, while a 0-byte blob reads as an empty password.
    if (size % sizeof(wchar_t) == 0 && size / sizeof(wchar_t) <= static_cast<DWORD>(INT_MAX)) {
      std::string utf8;
      const auto* units = reinterpret_cast<const wchar_t*>(credential->CredentialBlob);
      if (toUtf8(units, static_cast<int>(size / sizeof(wchar_t)), utf8)) found = SecretText(utf8);
      wipeText(utf8);
    }
    // The returned blob is zeroed before CredFree on every path, also when the conversion failed.
    if (credential->CredentialBlob != nullptr && size > 0) SecureZeroMemory(credential->CredentialBlob, size);
    CredFree(credential);
    // Reached only when the blob had an odd size, was too long or held an unpaired surrogate.
    if (!found) return Failure{"the stored password is not UTF-16 text"};
    return found;
  }

  Outcome<void> write(std::string_view secret) override {
    std::wstring wide;
    // The password is converted first, so text that is not UTF-8 never reaches Credential Manager.
    if (!toUtf16(secret, wide)) return Failure{"the password is not UTF-8 text"};
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target_.data();
    credential.Comment = comment_.data();
    // Byte count of the UTF-16 text with no terminating zero, so "abc" gives 6.
    credential.CredentialBlobSize = static_cast<DWORD>(wide.size() * sizeof(wchar_t));
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(wide.data());
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    credential.UserName = user_.data();
    // Creates the credential or replaces the one with this target name.
    const BOOL written = CredWriteW(&credential, 0);
    // The wide copy is wiped whether or not the write succeeded.
    wipeWide(wide);
    if (written == FALSE) return Failure{"CredWriteW failed"};
    return {};
  }

  Outcome<bool> remove() override {
    // Returns true when a credential was deleted and false when there was none; any other error is
    // a failure.
    if (CredDeleteW(target_.c_str(), CRED_TYPE_GENERIC, 0)) return true;
    if (GetLastError() == ERROR_NOT_FOUND) return false;
    return Failure{"CredDeleteW failed"};
  }

 private:
  std::wstring target_;
  std::wstring user_;
  std::wstring comment_;
};

class WindowsCredentialStore final : public CredentialStore {
 public:
  Outcome<std::unique_ptr<CredentialEntry>> open(const CredentialKey& key) override {
    std::wstring target;
    std::wstring user;
    std::wstring comment;
    // All three texts must convert. The target is account, a dot, then service, so account "a"
    // with service "x.y" gives "a.x.y". A failed conversion is the only way open fails.
    if (!toUtf16(key.account + "." + key.service, target) || !toUtf16(key.account, user) ||
        !toUtf16(key.label, comment)) {
      return Failure{"the entry's name is not UTF-8 text"};
    }
    return std::unique_ptr<CredentialEntry>(
        std::make_unique<WindowsCredentialEntry>(std::move(target), std::move(user), std::move(comment)));
  }
};

}  // namespace

std::shared_ptr<CredentialStore> makeWindowsCredentialStore() { return std::make_shared<WindowsCredentialStore>(); }

}  // namespace kestrel::shell::app
