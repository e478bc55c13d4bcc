/*
 * Checks update signatures in minisign's format with libsodium. Key and signature texts go through
 * the same path: unwrapped accepts the text as it is or Base64-wrapped, linesOf splits it into
 * lines, and fromBase64 strictly decodes each payload line. parsePublicKey takes the key id and
 * Ed25519 key from the second line. verifySignature first checks the algorithm tag and key id,
 * then the signature over the data or over its BLAKE2b digest. Last, it checks the global
 * signature over the signature bytes followed by the trusted comment. Libsodium is started once,
 * through sodiumReady, before any verification.
 */
#include "signature.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace kestrel::shell::update {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::string_view kMalformedSignature = "the signature is malformed";

std::optional<std::vector<std::uint8_t>> fromBase64(std::string_view text) {
  // Upper bound for the decoded size plus slack. For example, 56 Base64 characters (42 bytes) get
  // a 45-byte buffer.
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // No characters are ignored, and end must reach the end of the text. Embedded spaces, trailing
  // junk or a partial decode therefore all yield nullopt, as does a buffer that is too small.
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  // Shrink the buffer to the bytes actually written, so size checks such as 42 or 74 see the true
  // length.
  bytes.resize(length);
  return bytes;
}

// The lines of text without their line ends ("\n" or "\r\n"); a final line
// end adds no empty line.
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Strips the CR of a "\r\n" end. An empty line between two line ends is still kept as an empty
    // entry.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    // Step past the '\n'. When it was the last character the text becomes empty and the loop
    // stops, so no empty final line is added.
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view trimmed(std::string_view text) {
  // Only ASCII space, tab, CR and LF count. A text made only of these trims to empty.
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// The text itself when it starts like a minisign file, else its Base64
// decoding; nullopt when it is neither.
std::optional<std::string> unwrapped(std::string_view text) {
  // Whitespace around the whole text is dropped first, so a key pasted with a trailing newline
  // still matches the prefix or decodes as Base64.
  text = trimmed(text);
  if (text.substr(0, kUntrustedPrefix.size()) == kUntrustedPrefix) return std::string(text);
  const auto decoded = fromBase64(text);
  if (!decoded) return std::nullopt;
  std::string inner(decoded->begin(), decoded->end());
  // The decoded bytes must themselves look like a minisign file, so arbitrary valid Base64 is
  // refused rather than parsed further.
  if (inner.substr(0, kUntrustedPrefix.size()) != kUntrustedPrefix) return std::nullopt;
  return inner;
}

bool sodiumReady() {
  // A function-local static is initialised once even with concurrent callers. A failed sodium_init
  // is remembered and never retried.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

Outcome<PublicKey> parsePublicKey(std::string_view text) {
  // Empty or whitespace-only text gets its own message, separate from the malformed case.
  if (trimmed(text).empty()) return Failure{"no update key is built into this program"};
  const auto file = unwrapped(text);
  constexpr std::string_view bad = "the built-in update key is malformed";
  if (!file) return Failure{std::string(bad)};
  const auto lines = linesOf(*file);
  // Exactly the comment line and the payload line. A trailing line end does not count as a third
  // line.
  if (lines.size() != 2) return Failure{std::string(bad)};
  const auto bytes = fromBase64(trimmed(lines[1]));
  // 42 bytes = 2-byte algorithm tag + 8-byte key id + 32-byte Ed25519 key.
  if (!bytes || bytes->size() != 42) return Failure{std::string(bad)};
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return Failure{"the built-in update key is not an Ed25519 key"};
  PublicKey key;
  std::copy_n(bytes->begin() + 2, 8, key.keyId.begin());
  std::copy_n(bytes->begin() + 10, 32, key.key.begin());
  return key;
}

Outcome<void> verifySignature(const PublicKey& key, std::string_view data, std::string_view signatureText) {
  if (!sodiumReady()) return Failure{"the signature checker could not start"};
  const auto file = unwrapped(signatureText);
  if (!file) return Failure{std::string(kMalformedSignature)};
  const auto lines = linesOf(*file);
  // Lines are untrusted comment, signature, trusted comment, global signature. The prefix test
  // includes the space after the colon.
  if (lines.size() != 4 || lines[2].substr(0, kTrustedPrefix.size()) != kTrustedPrefix) {
    return Failure{std::string(kMalformedSignature)};
  }
  const auto signature = fromBase64(trimmed(lines[1]));
  const auto globalSignature = fromBase64(trimmed(lines[3]));
  // 74 bytes = 2-byte tag + 8-byte key id + 64-byte Ed25519 signature. The global signature is a
  // bare 64 bytes.
  if (!signature || signature->size() != 74 || !globalSignature || globalSignature->size() != 64) {
    return Failure{std::string(kMalformedSignature)};
  }
  const bool prehashed = (*signature)[0] == 'E' && (*signature)[1] == 'd';
  const bool legacy = (*signature)[0] == 'E' && (*signature)[1] == 'D';
  if (!prehashed && !legacy) return Failure{"the signature uses an unknown algorithm"};
  // Bytes 2..9 of the signature hold the signer's key id. A mismatch is reported before any
  // cryptographic check.
  if (!std::equal(key.keyId.begin(), key.keyId.end(), signature->begin() + 2)) {
    return Failure{"the signature was made with another key"};
  }
  const std::uint8_t* sig = signature->data() + 10;

  int verified;
  if (prehashed) {
    // crypto_generichash with no key and a 64-byte output gives the BLAKE2b-512 digest that the
    // "Ed" form signs.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    verified = crypto_sign_verify_detached(sig, digest.data(), digest.size(), key.key.data());
  } else {
    verified = crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                                           key.key.data());
  }
  if (verified != 0) return Failure{"the signature does not match the download"};

  // The comment text after "trusted comment: ", without its line end, since linesOf already
  // removed it.
  const std::string_view trusted = lines[2].substr(kTrustedPrefix.size());
  // The global signature covers the 64 signature bytes followed directly by the comment text, with
  // no separator.
  std::vector<std::uint8_t> covered(sig, sig + 64);
  covered.insert(covered.end(), trusted.begin(), trusted.end());
  if (crypto_sign_verify_detached(globalSignature->data(), covered.data(), covered.size(), key.key.data()) != 0) {
    return Failure{"the signature's trusted comment was changed"};
  }
  return Outcome<void>::success();
}

}  // namespace kestrel::shell::update
