// The credential store on Linux: the desktop's Secret Service (GNOME
// Keyring, KeePassXC, KWallet's Secret Service bridge, …) through libsecret.
//
// Entries use the schema "com.kestrelmoor.newclient.Login" with the
// attributes "service" and "account" (see credentials.h), carry the label
// "Kestrel Moor: <account> (<target>)" and go into the default collection,
// so people find them under that label in Seahorse or their keyring tool.
// The secret is stored as "text/plain" with its exact bytes.
//
// "Unavailable": opening an entry asks libsecret for the Secret Service with
// an open session (secret_service_get_sync with SECRET_SERVICE_OPEN_SESSION).
// That fails when there is no D-Bus session bus, or when nothing on the bus
// provides org.freedesktop.secrets (not running and not activatable); every
// such case is reported as "The password store is unavailable.". Failures
// after that (a locked collection whose unlock prompt was dismissed, no
// default collection that could be created, a service that stops answering)
// are read, save or remove failures of the command.
//
// Locked items: reading and removing search every collection, locked ones
// included, and ask the keyring to unlock what they find (its unlock prompt;
// where no prompt can be shown the keyring dismisses it at once). A password
// that stays locked is a read or remove failure, never "nothing stored" or
// "removed". Saving into a locked default collection asks for the same unlock
// and fails when it is dismissed.
//
// The calls are synchronous and run on the user-interface thread. They are
// quick local D-Bus calls; only an unlock prompt shown by the keyring makes
// one wait for the user.
#pragma once

#include <memory>

#include "common/credentials.h"

namespace kestrel::shell::app {

std::shared_ptr<CredentialStore> makeSecretServiceStore();

// The schema name and attribute names, for tests and for people writing
// scripts against the keyring (e.g. secret-tool lookup service … account …).
inline constexpr const char* kSecretSchemaName = "com.kestrelmoor.newclient.Login";
inline constexpr const char* kServiceAttribute = "service";
inline constexpr const char* kAccountAttribute = "account";

}  // namespace kestrel::shell::app
