#pragma once
// HotUpdate::ReleaseMetadata: the signed statement of what one channel's
// release is. A per-file signature says only that the key holder made some
// bytes; it says nothing about which name, version or channel they belong to
// or how old they are. This file binds all of that, and a client that carries
// a key reads it before it fetches or trusts anything else.
//
// The served files (paths relative to the root of the served tree, which is
// client.json's `domain_name`):
//
//   {channel}_release.json       the metadata; these exact bytes are signed
//   {channel}_release.json.sig   {"signatures": [{"key": KEY, "sig": SIG}, ...]}
//   keys/rotation_N.json         N = 1, 2, ...: a key statement
//   keys/rotation_N.json.sig     signed by the keys trusted before statement N
//
// KEY is an Ed25519 public key, SIG a signature (both Base64) of the context
// text of the file's kind (kMetadataContext, kRotationContext) followed by
// SHA-256 of the file's bytes, so that no per-file ".sig" and no statement of
// one kind ever verifies as another. A file is trusted when distinct trusted keys
// reaching the threshold signed it.
//
// The metadata, one JSON object:
//   "type":      "corvid-release"
//   "format":    1 (a client refuses a format it does not know; members it
//                does not know are ignored, so members are added without a
//                new format: "rollout" and "withdrawn" at this level, "kind"
//                values per file)
//   "channel":   the channel it is for (client.json's default_channel_no)
//   "serial":    grows with every publish and refresh; a client refuses one
//                lower than the highest it has trusted
//   "published", "expires": Unix seconds; a client refuses it from "expires" on
//   "versions":  the version list, oldest first; the served list must be these
//   "files":     sorted by "path" (byte order, no repeats), one object per file
//                a client may fetch:
//       "path"     relative to the tree's root, "/"-separated
//       "size"     bytes; a download stops there
//       "sha256"   SHA-256 of the bytes, 64 lower-case hexadecimal digits; or
//       "blake2b"  BLAKE2b-256 of them, as trees published before SHA-256 list
//                  (one of the two, never both)
//       "kind"     what the file is, for files that are unpacked: "zip" (a
//                  patch archive), "delta" (a delta archive)
//       "unpacked" for an archive: the total size of what it unpacks to;
//                  extraction refuses an archive declaring more
//
// A key statement, one JSON object: "type": "corvid-key-rotation",
// "format": 1, "sequence": N, "keys": [KEY, ...], "threshold": T. From
// statement N on, only its keys count, T of them at least.
//
// Parsing and checking are pure (no network, no clock but the one passed in);
// any thread.
#include <array>
#include <cstdint>
#include <ostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hotupdate/update_signature.h"
#include "platform/data/error.h"

struct evp_md_ctx_st;  // OpenSSL's digest context

namespace corvid::HotUpdate {

// The digest a file entry lists. Trees are published with SHA-256: the
// processors clients run on compute it in hardware (SHA-NI, ARMv8 SHA2) at
// nearly three times the speed of BLAKE2b in software, and every archive of
// an update is hashed as it arrives. BLAKE2b-256 entries stay readable.
enum class DigestKind : uint8_t { Blake2b, Sha256 };
// The entry's member that holds the digest: "blake2b" or "sha256".
std::string_view DigestMember(DigestKind kind);

// A digest of a byte stream, fed as it arrives.
class ContentDigest {
 public:
  static constexpr size_t kBytes = 32;
  explicit ContentDigest(DigestKind kind = DigestKind::Blake2b);
  ~ContentDigest();
  ContentDigest(const ContentDigest&) = delete;
  ContentDigest& operator=(const ContentDigest&) = delete;
  void Update(const void* data, size_t size);
  // 64 lower-case hexadecimal digits; the digest is spent after this.
  std::string FinalHex();

  static std::string Of(std::string_view bytes, DigestKind kind = DigestKind::Blake2b);
  // Of a file's bytes; a failure, with the reason, when it cannot be read.
  static Result<std::string> OfFile(const std::string& path, DigestKind kind = DigestKind::Blake2b);

 private:
  ::evp_md_ctx_st* sha_ = nullptr;  // OpenSSL's context for SHA-256; none for BLAKE2b
  alignas(64) unsigned char state_[384];
};

// A digest's hexadecimal digits, held in place: reading 10,000 entries
// allocates nothing for their digests. Any text of up to 64 characters; the
// entry's reader checks the form.
class DigestText {
 public:
  static constexpr size_t kMaxSize = ContentDigest::kBytes * 2;
  DigestText() = default;
  DigestText(std::string_view text);  // throws std::length_error past kMaxSize
  DigestText(const std::string& text) : DigestText(std::string_view(text)) {}
  DigestText(const char* text) : DigestText(std::string_view(text)) {}

  std::string_view view() const { return {digits_.data(), size_}; }
  operator std::string_view() const { return view(); }
  bool empty() const { return size_ == 0; }
  bool operator==(const DigestText& other) const = default;
  friend bool operator==(const DigestText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const DigestText& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const DigestText& a, const char* b) { return a.view() == b; }
  friend std::ostream& operator<<(std::ostream& out, const DigestText& d) { return out << d.view(); }

 private:
  std::array<char, kMaxSize> digits_{};
  uint8_t size_ = 0;
};

struct ReleaseFile {
  std::string path;
  uint64_t size = 0;
  DigestText digest;
  std::string kind;    // "", "zip" or "delta"
  std::optional<uint64_t> unpacked;
  DigestKind digest_kind = DigestKind::Blake2b;  // which member holds `digest`
};

struct ReleaseMetadata {
  static constexpr int kFormat = 1;
  static constexpr std::string_view kType = "corvid-release";
  static constexpr std::string_view kMetadataContext = "corvid release metadata v1";
  static constexpr std::string_view kRotationContext = "corvid key rotation v1";

  std::string channel;
  uint64_t serial = 0;
  int64_t published = 0;
  int64_t expires = 0;
  std::vector<std::string> versions;
  std::vector<ReleaseFile> files;  // sorted by path

  // The served name of a channel's metadata, "{channel}_release.json".
  static std::string FileName(std::string_view channel);

  // The JSON text (files sorted here).
  std::string ToJson() const;
  // A failure, with the reason, for text that is not metadata of this form.
  static Result<ReleaseMetadata> Parse(std::string_view text);

  const ReleaseFile* Find(std::string_view path) const;
};

// A set of trusted keys and how many of them must sign.
struct TrustedKeys {
  std::vector<UpdateSignature::PublicKey> keys;
  int threshold = 1;
};

// The ".sig" envelope of metadata and key statements.
class SignatureSet {
 public:
  // {"signatures": [...]} by every key, over `bytes` under `context`.
  static std::string Make(std::string_view context, std::string_view bytes,
                          const std::vector<UpdateSignature::SecretKey>& keys);
  // How many distinct keys of `trusted` signed `bytes` (-1 when the envelope
  // is not of this form).
  static int CountValid(std::string_view context, std::string_view bytes, std::string_view envelope,
                        const TrustedKeys& trusted);
  static int CountValid(const UpdateSignature::Prehashed& message, std::string_view envelope,
                        const TrustedKeys& trusted);
};

struct KeyRotation {
  static constexpr std::string_view kType = "corvid-key-rotation";
  uint64_t sequence = 0;
  TrustedKeys next;

  static std::string FileName(uint64_t sequence);  // "keys/rotation_N.json"
  std::string ToJson() const;
  static Result<KeyRotation> Parse(std::string_view text);
};

// Why a metadata file is refused, for the log and the tests.
enum class MetadataCheck { Ok, Unsigned, Malformed, WrongChannel, RolledBack, Expired };

struct MetadataVerdict {
  MetadataCheck check = MetadataCheck::Malformed;
  std::string reason;  // for the log; empty when Ok
  // The parsed metadata when Ok, and for Expired, so that the caller can
  // say until when it was valid.
  std::optional<ReleaseMetadata> metadata;
};

// Signature, form, channel, serial and expiry of `text` against what the
// client trusts. The text is hashed on the shared thread pool while it is
// parsed here; nothing parsed counts before the signature has been checked.
MetadataVerdict CheckMetadata(std::string_view text, std::string_view envelope, const TrustedKeys& trusted,
                              std::string_view channel, uint64_t highestSerial, int64_t now);

// True for a path a hotfix script may have: relative, inside the script tree
// ("/"-separated parts, none empty, "." or ".."; no backslash, no drive, no
// control character).
bool IsSafeScriptName(std::string_view name);

}  // namespace corvid::HotUpdate
