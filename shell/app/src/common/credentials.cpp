/*
 * Checks the arguments of the credential commands, builds the key an entry is stored under and
 * maps store outcomes to fixed rejection texts. The three commands share prepare(), which checks
 * name and target and opens the entry from the store; credentialSet checks the password before
 * that. The store's own error texts never reach the page. registerCredentialCommands binds the
 * three commands to one shared store.
 */
#include "credentials.h"

#include <array>
#include <utility>

namespace kestrel::shell::app {
namespace {

constexpr std::array<std::string_view, 3> kGameTargets = {"direct", "development", "telnet"};
// Names are 2 to 20 ASCII letters: "Al" passes, "A" and "Zed2" fail.
constexpr std::size_t kMinNameLength = 2;
constexpr std::size_t kMaxNameLength = 20;

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A text argument, or null when it is missing or not a string: such a value
// fails its check like any other invalid one.
const std::string* textArg(const nlohmann::json& args, const char* key) {
  // Arguments that are not an object give null, so every field then fails its check.
  if (!args.is_object()) return nullptr;
  const auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

CommandResult failure(std::string_view text) { return CommandResult::failure(std::string(text)); }

// The common preparation of the three commands: name, target, then a handle
// on the entry, or the command's failure.
Outcome<std::unique_ptr<CredentialEntry>> prepare(CredentialStore& store, const nlohmann::json& args) {
  const std::string* name = textArg(args, "name");
  if (name == nullptr || !isValidCharacterName(*name)) return Failure{std::string(kInvalidCharacterNameText)};
  const std::string* target = textArg(args, "target");
  if (target == nullptr || !isGameTarget(*target)) return Failure{std::string(kInvalidGameTargetText)};
  // The key is built only after both checks pass, so the store never sees an unchecked name or
  // target.
  Outcome<std::unique_ptr<CredentialEntry>> entry = store.open(credentialKey(*name, *target));
  // The store's own text is not shown: it may come from the store.
  if (!entry.ok() || entry.value() == nullptr) return Failure{std::string(kStoreUnavailableText)};
  return entry;
}

}  // namespace

bool isValidCharacterName(std::string_view name) {
  if (name.size() < kMinNameLength || name.size() > kMaxNameLength) return false;
  for (char c : name) {
    if (!isAsciiLetter(c)) return false;
  }
  return true;
}

bool isGameTarget(std::string_view target) {
  for (std::string_view known : kGameTargets) {
    if (target == known) return true;
  }
  return false;
}

bool isValidPassword(std::string_view password) {
  // Only empty text and line breaks are refused; "a\nb" fails, while other control characters
  // pass.
  return !password.empty() && password.find_first_of("\r\n") == std::string_view::npos;
}

CredentialKey credentialKey(std::string_view name, std::string_view target) {
  // Lower-casing ASCII letters makes "Bob" and "bob" share one entry.
  std::string account(name);
  for (char& c : account) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  CredentialKey key;
  key.service = std::string(kCredentialServicePrefix) + std::string(target);
  // Example: name "Bob", target "telnet" gives account "bob" and label "Kestrel Moor: bob
  // (telnet)"; the service is the prefix followed by "telnet".
  key.label = "Kestrel Moor: " + account + " (" + std::string(target) + ")";
  key.account = std::move(account);
  return key;
}

CommandResult credentialGet(CredentialStore& store, const nlohmann::json& args) {
  Outcome<std::unique_ptr<CredentialEntry>> entry = prepare(store, args);
  if (!entry.ok()) return failure(entry.error());
  // A store failure becomes the fixed read-failed text; its own text is dropped.
  const Outcome<std::optional<SecretText>> read = entry.value()->read();
  if (!read.ok()) return failure(kReadFailedText);
  // Nothing stored is a success with null, not a failure.
  if (!read.value()) return CommandResult::success(nullptr);
  return CommandResult::success(nlohmann::json(read.value()->view()));
}

CommandResult credentialSet(CredentialStore& store, const nlohmann::json& args) {
  // The password is checked first, before the name and the target.
  const std::string* password = textArg(args, "password");
  // So arguments with both a bad password and a bad name are rejected with the password text.
  if (password == nullptr || !isValidPassword(*password)) return failure(kInvalidPasswordText);
  Outcome<std::unique_ptr<CredentialEntry>> entry = prepare(store, args);
  if (!entry.ok()) return failure(entry.error());
  // The store's error text is dropped in favour of the fixed save-failed text.
  if (!entry.value()->write(*password).ok()) return failure(kSaveFailedText);
  return CommandResult::success();
}

CommandResult credentialDelete(CredentialStore& store, const nlohmann::json& args) {
  Outcome<std::unique_ptr<CredentialEntry>> entry = prepare(store, args);
  if (!entry.ok()) return failure(entry.error());
  // Removed or never stored: either way nothing is left.
  if (!entry.value()->remove().ok()) return failure(kRemoveFailedText);
  return CommandResult::success();
}

void registerCredentialCommands(CommandTable& table, std::shared_ptr<CredentialStore> store) {
  // Each lambda holds its own copy of the shared pointer, keeping the store alive as long as the
  // table holds the commands.
  table.add("credential_get",
            [store](const Caller&, const nlohmann::json& args) { return credentialGet(*store, args); });
  table.add("credential_set",
            [store](const Caller&, const nlohmann::json& args) { return credentialSet(*store, args); });
  table.add("credential_delete",
            [store](const Caller&, const nlohmann::json& args) { return credentialDelete(*store, args); });
}

}  // namespace kestrel::shell::app
