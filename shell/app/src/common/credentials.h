// Saved character passwords: the commands "credential_get", "credential_set"
// and "credential_delete", their argument rules and the naming of entries in
// the operating system's credential store, over the CredentialStore seam
// (libsecret on Linux, Credential Manager on Windows; a fake in the tests).
//
// An entry is identified by a service text and an account text:
//   service  "com.kestrelmoor.newclient.login." + target ("direct",
//            "development" or "telnet")
//   account  the character name in lower case
// so a character has one entry per game target, and names that differ only
// in letter case share one. The secret is the password, unchanged.
//
// Passwords go to the store and nowhere else: no error text, log line or
// exception carries one, and the copies made here are zeroed after use.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "command_table.h"
#include "kestrel/shell/outcome.h"
#include "secret_text.h"

namespace kestrel::shell::app {

inline constexpr std::string_view kCredentialServicePrefix = "com.kestrelmoor.newclient.login.";

// The commands' error texts (shown as they are; the user interface uses its
// own messages for these commands but the texts are fixed all the same).
inline constexpr std::string_view kInvalidPasswordText = "Enter a valid password.";
inline constexpr std::string_view kInvalidCharacterNameText = "Invalid character name.";
inline constexpr std::string_view kInvalidGameTargetText = "Invalid game target.";
inline constexpr std::string_view kStoreUnavailableText = "The password store is unavailable.";
inline constexpr std::string_view kReadFailedText = "Could not read the password from this computer's credential store.";
inline constexpr std::string_view kSaveFailedText = "Could not save the password in this computer's credential store.";
inline constexpr std::string_view kRemoveFailedText =
    "Could not remove the password from this computer's credential store.";

// Which entry: what the store needs to find it, and a label for people
// looking at their keyring ("Kestrel Moor: bob (telnet)").
struct CredentialKey {
  std::string service;
  std::string account;
  std::string label;
};

// 2 to 20 characters, each an ASCII letter.
bool isValidCharacterName(std::string_view name);
// Exactly "direct", "development" or "telnet".
bool isGameTarget(std::string_view target);
// Not empty and without carriage return or line feed; anything else goes.
bool isValidPassword(std::string_view password);

// The key of a valid name and target.
CredentialKey credentialKey(std::string_view name, std::string_view target);

// A handle on one entry of the store, used for one operation at a time. The
// commands answer a failure with their own fixed text; the error texts of
// these outcomes are never shown (they may come from the store).
class CredentialEntry {
 public:
  virtual ~CredentialEntry() = default;
  // The stored secret, or none when nothing is stored. An entry that exists
  // but cannot be read (a locked keyring that stays locked) is a failure,
  // never "none".
  virtual Outcome<std::optional<SecretText>> read() = 0;
  // Creates the entry or replaces its secret.
  virtual Outcome<void> write(std::string_view secret) = 0;
  // True when a secret was removed, false when none was stored. A secret
  // that stays in the store (locked, or the removal refused) is a failure.
  virtual Outcome<bool> remove() = 0;
};

// The operating system's credential store.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // A handle on the entry, or a failure when the store cannot be reached at
  // all (reported as "The password store is unavailable.").
  virtual Outcome<std::unique_ptr<CredentialEntry>> open(const CredentialKey& key) = 0;
};

// The commands themselves, for the given JSON arguments. Every check comes
// before the store is touched, in this order: password ("credential_set"
// only), name, target; then the store is opened and used.
CommandResult credentialGet(CredentialStore& store, const nlohmann::json& args);
CommandResult credentialSet(CredentialStore& store, const nlohmann::json& args);
CommandResult credentialDelete(CredentialStore& store, const nlohmann::json& args);

// Registers the three commands; they run on the calling (user-interface)
// thread.
void registerCredentialCommands(CommandTable& table, std::shared_ptr<CredentialStore> store);

}  // namespace kestrel::shell::app
