// The credential store on Windows: the user's Credential Manager
// (wincred.h), built only for Windows.
//
// An entry is a generic credential (CRED_TYPE_GENERIC) whose target name is
// "<account>.<service>" (for Bob on the local Telnet engine:
// "bob.com.kestrelmoor.newclient.login.telnet"), whose user name is the
// account and whose comment is the label "Kestrel Moor: bob (telnet)". It
// persists for this user on this computer (CRED_PERSIST_LOCAL_MACHINE), not
// in a roaming profile.
//
// The secret is the password as UTF-16LE without a terminating zero, the
// encoding Windows itself and most other programs use for generic
// credential secrets. A stored secret that is not whole UTF-16 (odd size,
// unpaired surrogate) is a read failure.
//
// Credential Manager is part of every user session, so opening an entry only
// fails when the texts cannot be converted; the store counts as unavailable
// then. Reading, writing and deleting report their own failures
// (ERROR_NOT_FOUND is "no such entry").
#pragma once

#include <memory>

#include "common/credentials.h"

namespace kestrel::shell::app {

std::shared_ptr<CredentialStore> makeWindowsCredentialStore();

}  // namespace kestrel::shell::app
