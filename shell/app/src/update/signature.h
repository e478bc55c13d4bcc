// Signatures of update packages in minisign's format, checked with the
// update public key built into the program.
//
// Public key: the text
//   untrusted comment: minisign public key <KEY ID IN HEX>
//   <Base64 of "Ed" + 8-byte key id + 32-byte Ed25519 public key>
// given either as it is or Base64-encoded as a whole (152 characters).
//
// Signature: the text
//   untrusted comment: <anything>
//   <Base64 of algorithm "Ed" or "ED" + 8-byte key id + 64-byte signature>
//   trusted comment: <text>
//   <Base64 of the 64-byte signature of (signature bytes + trusted comment)>
// given either as it is or Base64-encoded as a whole. "ED" signs the file's
// bytes themselves; "Ed" signs their BLAKE2b-512 digest. The trusted comment
// is covered by the second signature, so it cannot be changed unnoticed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "kestrel/shell/outcome.h"

namespace kestrel::shell::update {

struct PublicKey {
  std::array<std::uint8_t, 8> keyId{};
  std::array<std::uint8_t, 32> key{};
};

// The key, or why the text is not one.
Outcome<PublicKey> parsePublicKey(std::string_view text);

// Checks that signatureText is a valid signature of data made with key; the
// failure's text says what is wrong (malformed, another key, not matching).
Outcome<void> verifySignature(const PublicKey& key, std::string_view data, std::string_view signatureText);

}  // namespace kestrel::shell::update
