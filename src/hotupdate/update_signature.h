#pragma once
// HotUpdate::UpdateSignature: detached Ed25519 signatures (libsodium) over the
// content a client fetches and then runs or installs. The publisher signs with
// its secret key, the client carries the public key in "client.json"
// (`update_public_key`), and "<file>.sig" beside every served file holds the
// signature of that file's bytes.
//
// What is signed is a BLAKE2b-512 digest of the bytes behind a fixed context
// text, not the bytes themselves: checking a 100 MiB archive then costs one
// fast hash pass plus one constant-time verification, and a signature made
// for this purpose cannot be replayed as a signature of anything else.
//
// Keys and signatures travel as text: Base64 (RFC 4648, with padding) as
// written here; keys are also read in hexadecimal. Surrounding white space
// (a trailing line end) is ignored. Any thread.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/data/error.h"

namespace corvid::HotUpdate {

class UpdateSignature {
 public:
  static constexpr size_t kPublicKeyBytes = 32;
  static constexpr size_t kSecretKeyBytes = 64;  // libsodium's seed + public key
  static constexpr size_t kSignatureBytes = 64;
  using PublicKey = std::array<uint8_t, kPublicKeyBytes>;

  // The secret key; its bytes are wiped when it goes.
  class SecretKey {
   public:
    SecretKey() = default;
    SecretKey(const SecretKey& other) = default;
    SecretKey& operator=(const SecretKey& other) = default;
    ~SecretKey();
    std::array<uint8_t, kSecretKeyBytes> bytes{};
    PublicKey Public() const;
  };

  struct KeyPair {
    PublicKey publicKey{};
    SecretKey secretKey;
  };

  enum class Check {
    Ok,
    Missing,    // no signature text (absent or empty)
    Malformed,  // not Base64 of exactly 64 bytes
    Mismatch,   // a signature, but not of these bytes by this key
    Unreadable  // the signed file cannot be read
  };

  static KeyPair GenerateKeyPair();
  // Base64, or 64 hexadecimal digits; none for anything else.
  static std::optional<PublicKey> ParsePublicKey(std::string_view text);
  // Base64 or hexadecimal of the 64-byte secret key, or of its 32-byte seed.
  static std::optional<SecretKey> ParseSecretKey(std::string_view text);
  static std::string EncodePublicKey(const PublicKey& key);
  static std::string EncodeSecretKey(const SecretKey& key);

  // The signature text of `bytes`.
  static std::string Sign(std::string_view bytes, const SecretKey& key);
  // The signature text of a file's bytes; a failure, with the reason, when
  // it cannot be read.
  static Result<std::string> SignFile(const std::string& path, const SecretKey& key);

  static Check Verify(std::string_view bytes, std::string_view signatureText, const PublicKey& key);
  static Check VerifyFile(const std::string& path, std::string_view signatureText, const PublicKey& key);

  // The bytes hashed once (SHA-256, not the BLAKE2b-512 of per-file
  // signatures) under another context text (release metadata, key
  // statements), then signed or checked against any number of keys: a
  // signature made for one purpose never verifies for another.
  class Prehashed {
   public:
    Prehashed(std::string_view context, std::string_view bytes);
    std::string Sign(const SecretKey& key) const;
    Check Verify(std::string_view signatureText, const PublicKey& key) const;

   private:
    std::string message_;
  };

  // Reads the file at `path` in blocks of 1 MiB, in order, into `block`;
  // a failure, with the reason, when it cannot be read. Both digests of
  // files use it.
  static Status ReadBlocks(const std::string& path, const std::function<void(const void*, size_t)>& block);

  // A short English reason for a failed check ("signature missing", ...).
  static const char* Describe(Check check);
};

}  // namespace corvid::HotUpdate
