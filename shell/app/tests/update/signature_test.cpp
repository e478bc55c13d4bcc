/*
 * Tests parsing of the built-in public key and verification of a downloaded package against its
 * signature file. TestKey from the support header supplies keys and signatures. keyOf turns a key
 * into the PublicKey that verifySignature takes. withLine edits one line of a key or signature
 * file to build malformed inputs. Each refusal is checked for its exact message, which tells a
 * key-id mismatch apart from a signature that does not verify.
 */
#include "update/signature.h"

#include <gtest/gtest.h>

#include "update_support.h"

namespace kestrel::shell::update {
namespace {

using testing::base64;
using testing::TestKey;

const std::string kPackage = "the package's bytes\n" + std::string(5000, 'x');

// This uses EXPECT rather than ASSERT because gtest's fatal assertions only work in functions
// returning void. A failed parse is still recorded as a failure.
PublicKey keyOf(const TestKey& key) {
  auto parsed = parsePublicKey(key.publicKeyText());
  EXPECT_TRUE(parsed.ok()) << parsed.error();
  return parsed.value();
}

// Replaces line number `line` of a signature file.
std::string withLine(std::string file, int line, const std::string& text) {
  std::size_t start = 0;
  for (int i = 0; i < line; ++i) start = file.find('\n', start) + 1;
  const std::size_t end = file.find('\n', start);
  return file.replace(start, end - start, text);
}

TEST(UpdateSignature, ReadsThePublicKeyAsTheBuildConfigurationHoldsIt) {
  const TestKey key;
  // The key line holds "Ed", the 8-byte key id and the 32-byte key: 42 bytes, or 56 Base64
  // characters. The whole file is then Base64-encoded again.
  EXPECT_EQ(key.publicKeyText().size(), 152u);  // a 114-byte key file
  const PublicKey parsed = keyOf(key);
  EXPECT_TRUE(std::equal(parsed.keyId.begin(), parsed.keyId.end(), key.keyId().begin()));
  // The key file itself is accepted too.
  EXPECT_TRUE(parsePublicKey(key.publicKeyFile()).ok());

  EXPECT_EQ(parsePublicKey("").error(), "no update key is built into this program");
  EXPECT_EQ(parsePublicKey("not base64!").error(), "the built-in update key is malformed");
  EXPECT_EQ(parsePublicKey(base64("untrusted comment: x\nAAAA\n")).error(), "the built-in update key is malformed");
  std::string file = key.publicKeyFile();
  // The replacement key line keeps the right 42-byte length but carries another algorithm tag.
  // Parsing therefore gets as far as the algorithm check instead of failing as malformed.
  file = withLine(file, 1, base64("XX" + std::string(40, 'k')));
  EXPECT_EQ(parsePublicKey(base64(file)).error(), "the built-in update key is not an Ed25519 key");
}

TEST(UpdateSignature, AcceptsOnlyAnIntactSignatureOfTheSameBytesByTheBuiltInKey) {
  const TestKey key;
  TestKey otherKey;
  TestKey sameIdOtherKey;
  // This key claims the trusted key's id, so verification passes the id check and fails only on
  // the signature itself.
  sameIdOtherKey.setKeyId(key.keyId());
  const PublicKey trusted = keyOf(key);

  const std::string good = key.signatureFile(kPackage);
  std::string tamperedPackage = kPackage;
  // This flips the lowest bit of the fourth byte of the package.
  tamperedPackage[3] ^= 1;
  std::string flippedSignature = good;
  {
    // One bit of the signature itself changed, still valid Base64.
    std::size_t at = good.find('\n') + 20;
    flippedSignature[at] = flippedSignature[at] == 'A' ? 'B' : 'A';
  }

  struct Case {
    const char* name;
    std::string data;
    std::string signature;
    const char* error;  // nullptr: accepted
  };
  // Accepted forms are the Base64-encoded file, a signature over the raw data with tag ED, the
  // file as plain text, and the file with CRLF line ends. Editing the trusted comment fails
  // because the global signature covers it together with the signature bytes. An Ed line of 72
  // bytes is two short of a real 74-byte one and counts as malformed. Tag Xy reaches the algorithm
  // check.
  const Case cases[] = {
      {"prehashed", kPackage, base64(good), nullptr},
      {"legacy", kPackage, key.sign(kPackage, "ED"), nullptr},
      {"file as text", kPackage, good, nullptr},
      {"CRLF line ends", kPackage,
       [&] {
         std::string crlf;
         // Every newline becomes CRLF, so acceptance shows that the verifier tolerates carriage
         // returns at line ends.
         for (char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return crlf;
       }(),
       nullptr},
      {"other key", kPackage, otherKey.sign(kPackage), "the signature was made with another key"},
      {"other key, same id", kPackage, sameIdOtherKey.sign(kPackage), "the signature does not match the download"},
      {"tampered package", tamperedPackage, base64(good), "the signature does not match the download"},
      {"truncated package", kPackage.substr(0, kPackage.size() - 1), base64(good),
       "the signature does not match the download"},
      {"empty package", "", base64(good), "the signature does not match the download"},
      {"tampered signature", kPackage, base64(flippedSignature), "the signature does not match the download"},
      {"trusted comment changed", kPackage, base64(withLine(good, 2, "trusted comment: timestamp:1\tfile:evil")),
       "the signature's trusted comment was changed"},
      {"truncated signature", kPackage, base64(good.substr(0, good.size() / 2)), "the signature is malformed"},
      {"signature cut in Base64", kPackage, base64(good).substr(0, 100), "the signature is malformed"},
      {"bad Base64", kPackage, "!!!" + base64(good), "the signature is malformed"},
      {"bad Base64 inside", kPackage, base64(withLine(good, 1, "RWQ*notbase64*")), "the signature is malformed"},
      {"empty", kPackage, "", "the signature is malformed"},
      {"no trusted comment", kPackage, base64(withLine(good, 2, "comment: x")), "the signature is malformed"},
      {"wrong algorithm", kPackage, key.sign(kPackage, "Xy"), "the signature uses an unknown algorithm"},
      {"wrong length", kPackage, base64(withLine(good, 1, base64("Ed" + std::string(70, 's')))),
       "the signature is malformed"},
  };
  for (const auto& c : cases) {
    auto verified = verifySignature(trusted, c.data, c.signature);
    // A null expected error marks a case that must verify.
    if (c.error == nullptr) {
      EXPECT_TRUE(verified.ok()) << c.name << ": " << verified.error();
    } else {
      ASSERT_FALSE(verified.ok()) << c.name;
      EXPECT_EQ(verified.error(), c.error) << c.name;
    }
  }
}

}  // namespace
}  // namespace kestrel::shell::update
