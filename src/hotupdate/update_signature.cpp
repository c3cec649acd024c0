/*
 * Creates and checks Ed25519 signatures over a short message, a context followed by a digest,
 * instead of over the content itself. Content in memory or in a file runs through Hasher into a
 * BLAKE2b-512 digest under the fixed context; Prehashed takes its context from the caller and uses
 * SHA-256. Signatures leave and enter as Base64 text, and key and signature text is decoded by
 * DecodeExact, which insists on an exact length. The helpers here do not initialise libsodium
 * themselves, so a public function that hashes, signs or parses must call EnsureSodium first.
 */
#include "hotupdate/update_signature.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/data/error.h"

namespace corvid::HotUpdate {

namespace {

// Signed together with the digest, so that a signature of update content is
// never a valid signature of some other 64-byte message.
constexpr std::string_view kContext = "corvid update content v1";
constexpr size_t kDigestBytes = crypto_generichash_BYTES_MAX;  // 64
// Metadata and key statements are hashed on every update check, so their
// digest is SHA-256: the processors clients run on compute it in hardware
// (SHA-NI, ARMv8 SHA2) at about twice the speed of BLAKE2b in software.
constexpr size_t kPrehashBytes = 32;

void EnsureSodium() {
  // The static runs sodium_init once, even with several threads arriving together. It returns 1
  // when the library was already initialised, hence the test for >= 0. After a failure every later
  // call throws as well.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw Error("libsodium cannot be initialised");
}

// The result points into the caller's text, which must outlive it. Trimming lets a key or
// signature read from a file end in a newline.
std::string_view Trim(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// Exactly `size` bytes from Base64 or hexadecimal text.
bool DecodeExact(std::string_view text, uint8_t* out, size_t size, bool allowHex) {
  text = Trim(text);
  if (text.empty()) return false;
  size_t used = 0;
  const char* end = nullptr;
  // The spare bytes let slightly overlong input decode, after which the `used == size` test
  // rejects it; longer input fails in the decoder. `out` is written only on success.
  std::vector<uint8_t> buffer(size + 3);
  // Hexadecimal is tried only at exactly two digits per byte, so it cannot be confused with Base64
  // of the same size: 32 bytes are 64 digits but 44 Base64 characters. Given an end pointer, the
  // decoder stops at a bad character without failing, so `end` must be compared with the end of
  // the text.
  if (allowHex && text.size() == size * 2 &&
      sodium_hex2bin(buffer.data(), buffer.size(), text.data(), text.size(), nullptr, &used, &end) == 0 &&
      end == text.data() + text.size() && used == size) {
    std::memcpy(out, buffer.data(), size);
    // The buffer may hold a secret key, so it is wiped on this path and on the one below.
    sodium_memzero(buffer.data(), buffer.size());
    return true;
  }
  const bool ok = sodium_base642bin(buffer.data(), buffer.size(), text.data(), text.size(), nullptr, &used, &end,
                                    sodium_base64_VARIANT_ORIGINAL) == 0 &&
                  end == text.data() + text.size() && used == size;
  if (ok) std::memcpy(out, buffer.data(), size);
  sodium_memzero(buffer.data(), buffer.size());
  return ok;
}

std::string EncodeBase64(const uint8_t* bytes, size_t size) {
  std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
  // The encoded length counts the terminating NUL, which must not stay in the string: 32 bytes
  // reserve 45 characters and keep 44.
  out.resize(std::strlen(out.c_str()));
  return out;
}

using Digest = std::array<uint8_t, kContext.size() + kDigestBytes>;

// The message that is signed: the context, then BLAKE2b-512 of the bytes.
class Hasher {
 public:
  Hasher() { crypto_generichash_init(&state_, nullptr, 0, kDigestBytes); }
  void Update(const void* data, size_t size) {
    crypto_generichash_update(&state_, static_cast<const unsigned char*>(data), size);
  }
  // The message is 88 bytes, 24 of context and 64 of digest. Finalising ends the hash state, so
  // this is called once per Hasher.
  Digest Final() {
    Digest message{};
    std::memcpy(message.data(), kContext.data(), kContext.size());
    crypto_generichash_final(&state_, message.data() + kContext.size(), kDigestBytes);
    return message;
  }

 private:
  crypto_generichash_state state_;
};

Digest DigestOf(std::string_view bytes) {
  Hasher h;
  h.Update(bytes.data(), bytes.size());
  return h.Final();
}

Result<Digest> DigestOfFile(const std::string& path) {
  Hasher h;
  // A read error returns here, so the digest of a partly read file never reaches signing or
  // checking.
  if (Status read = UpdateSignature::ReadBlocks(path, [&](const void* data, size_t size) { h.Update(data, size); });
      !read)
    return read;
  return h.Final();
}

std::string SignDigest(const Digest& message, const UpdateSignature::SecretKey& key) {
  std::array<uint8_t, UpdateSignature::kSignatureBytes> sig{};
  crypto_sign_detached(sig.data(), nullptr, message.data(), message.size(), key.bytes.data());
  return EncodeBase64(sig.data(), sig.size());
}

UpdateSignature::Check CheckDigest(const Digest& message, std::string_view signatureText,
                                   const UpdateSignature::PublicKey& key) {
  std::array<uint8_t, UpdateSignature::kSignatureBytes> sig{};
  // Unlike keys, signatures are accepted in Base64 only.
  if (!DecodeExact(signatureText, sig.data(), sig.size(), false)) return UpdateSignature::Check::Malformed;
  return crypto_sign_verify_detached(sig.data(), message.data(), message.size(), key.data()) == 0
             ? UpdateSignature::Check::Ok
             : UpdateSignature::Check::Mismatch;
}

}  // namespace

// Hands the file over in order, in blocks of at most 1 MiB, so memory use does not grow with its
// size. The buffer is reused, so `block` must not keep the pointer. An empty file succeeds without
// a call to `block`.
Status UpdateSignature::ReadBlocks(const std::string& path, const std::function<void(const void*, size_t)>& block) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status::Fail(path + ": " + std::strerror(errno));
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  std::vector<uint8_t> buffer(1 << 20);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    // A signal interrupted the read before any byte was taken, so repeating it loses nothing.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The text is built before the descriptor is closed, because close may overwrite errno.
      Status failed = Status::Fail(path + ": " + std::strerror(errno));
      ::close(fd);
      return failed;
    }
    if (n == 0) break;
    block(buffer.data(), static_cast<size_t>(n));
  }
  ::close(fd);
  return {};
}

UpdateSignature::SecretKey::~SecretKey() { sodium_memzero(bytes.data(), bytes.size()); }

UpdateSignature::PublicKey UpdateSignature::SecretKey::Public() const {
  PublicKey pk{};
  // An Ed25519 secret key in libsodium's form carries its public key in the second half, so
  // nothing is recomputed.
  crypto_sign_ed25519_sk_to_pk(pk.data(), bytes.data());
  return pk;
}

UpdateSignature::KeyPair UpdateSignature::GenerateKeyPair() {
  EnsureSodium();
  KeyPair pair;
  crypto_sign_keypair(pair.publicKey.data(), pair.secretKey.bytes.data());
  return pair;
}

std::optional<UpdateSignature::PublicKey> UpdateSignature::ParsePublicKey(std::string_view text) {
  EnsureSodium();
  PublicKey key{};
  if (!DecodeExact(text, key.data(), key.size(), true)) return std::nullopt;
  return key;
}

// Accepts the full 64-byte key or just its 32-byte seed. The lengths keep them apart: 128 digits
// or 88 Base64 characters against 64 or 44, so a seed fails the first decode and leaves `key`
// untouched for the second.
std::optional<UpdateSignature::SecretKey> UpdateSignature::ParseSecretKey(std::string_view text) {
  EnsureSodium();
  SecretKey key;
  if (DecodeExact(text, key.bytes.data(), key.bytes.size(), true)) {
    // The second half must be the public key of the first, or signing
    // would produce signatures that no client accepts.
    SecretKey check;
    PublicKey pk{};
    // Only the first 32 bytes of `key` are read here, as the seed; the rebuilt pair is then
    // compared with the whole key in constant time.
    crypto_sign_seed_keypair(pk.data(), check.bytes.data(), key.bytes.data());
    if (sodium_memcmp(check.bytes.data(), key.bytes.data(), key.bytes.size()) != 0) return std::nullopt;
    return key;
  }
  std::array<uint8_t, crypto_sign_SEEDBYTES> seed{};
  if (!DecodeExact(text, seed.data(), seed.size(), true)) return std::nullopt;
  PublicKey pk{};
  crypto_sign_seed_keypair(pk.data(), key.bytes.data(), seed.data());
  // The seed alone is enough to rebuild the secret key, so it is wiped too.
  sodium_memzero(seed.data(), seed.size());
  return key;
}

std::string UpdateSignature::EncodePublicKey(const PublicKey& key) { return EncodeBase64(key.data(), key.size()); }

std::string UpdateSignature::EncodeSecretKey(const SecretKey& key) {
  return EncodeBase64(key.bytes.data(), key.bytes.size());
}

std::string UpdateSignature::Sign(std::string_view bytes, const SecretKey& key) {
  EnsureSodium();
  return SignDigest(DigestOf(bytes), key);
}

Result<std::string> UpdateSignature::SignFile(const std::string& path, const SecretKey& key) {
  EnsureSodium();
  auto digest = DigestOfFile(path);
  // The error already names the path and the system's reason, from ReadBlocks.
  if (!digest) return Status::Fail(digest.error());
  return SignDigest(*digest, key);
}

UpdateSignature::Check UpdateSignature::Verify(std::string_view bytes, std::string_view signatureText,
                                               const PublicKey& key) {
  EnsureSodium();
  if (Trim(signatureText).empty()) return Check::Missing;
  return CheckDigest(DigestOf(bytes), signatureText, key);
}

UpdateSignature::Check UpdateSignature::VerifyFile(const std::string& path, std::string_view signatureText,
                                                   const PublicKey& key) {
  EnsureSodium();
  // Blank signature text is reported as missing before the file is opened, so Missing takes
  // precedence over Unreadable.
  if (Trim(signatureText).empty()) return Check::Missing;
  auto digest = DigestOfFile(path);
  if (!digest) return Check::Unreadable;
  return CheckDigest(*digest, signatureText, key);
}

// Hashes once, so one object can be checked against several keys without hashing again. The digest
// has a fixed length, so different contexts cannot produce the same message.
UpdateSignature::Prehashed::Prehashed(std::string_view context, std::string_view bytes) {
  EnsureSodium();
  message_.assign(context.begin(), context.end());
  message_.resize(context.size() + kPrehashBytes);
  unsigned int written = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), reinterpret_cast<unsigned char*>(message_.data()) + context.size(),
                 &written, EVP_sha256(), nullptr) != 1 ||
      written != kPrehashBytes)
    throw Error("SHA-256 is not available");
}

// Relies on the constructor for EnsureSodium.
std::string UpdateSignature::Prehashed::Sign(const SecretKey& key) const {
  std::array<uint8_t, kSignatureBytes> sig{};
  crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const uint8_t*>(message_.data()), message_.size(),
                       key.bytes.data());
  return EncodeBase64(sig.data(), sig.size());
}

UpdateSignature::Check UpdateSignature::Prehashed::Verify(std::string_view signatureText, const PublicKey& key) const {
  if (Trim(signatureText).empty()) return Check::Missing;
  std::array<uint8_t, kSignatureBytes> sig{};
  if (!DecodeExact(signatureText, sig.data(), sig.size(), false)) return Check::Malformed;
  return crypto_sign_verify_detached(sig.data(), reinterpret_cast<const uint8_t*>(message_.data()), message_.size(),
                                     key.data()) == 0
             ? Check::Ok
             : Check::Mismatch;
}

const char* UpdateSignature::Describe(Check check) {
  switch (check) {
    case Check::Ok:
      return "signature valid";
    case Check::Missing:
      return "signature missing";
    case Check::Malformed:
      return "signature malformed";
    case Check::Mismatch:
      return "signature does not match";
    case Check::Unreadable:
      return "signed file unreadable";
  }
  // Reached only by a value outside the cases above.
  return "signature check failed";
}

}  // namespace corvid::HotUpdate
