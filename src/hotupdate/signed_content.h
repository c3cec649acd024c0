#pragma once
// HotUpdate::SignedContent: the client's side of signed updates. When
// "client.json" carries update keys, every piece of content the update
// fetches (the version list, the base configuration, each patch archive and
// its checksum, each hotfix script, the package, the announcement and the
// modules file) must be the file that the release metadata verified in this
// attempt lists under its path, with its size and digest (ReleaseTrust).
// Without a key every check passes, as before. The per-file ".sig" files a
// publisher still writes are for clients that predate the metadata.
//
// A refused check writes the error "签名校验失败：" + name (the file name from
// the address) with the reason and keeps the name in
// HotUpdateConfig::LastSignatureFailure for the update flow's message box.
//
// Main thread. A file's digest is taken on a worker in VerifyFileInCo so
// that a large archive never holds a frame; downloads that hash while the
// bytes arrive check with VerifyDigest and cost nothing after the transfer.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "hotupdate/release_metadata.h"
#include "platform/core/routine.h"

namespace corvid::HotUpdate {

class SignedContent {
 public:
  // "签名校验失败：", the key of the message box text.
  static const char* const kFailurePrefix;
  // The download code of an archive or package refused for its signature,
  // beside the checksum's 254 and 255.
  static constexpr int kSignatureRefused = 253;

  // True when "client.json" carries a public key.
  static bool Required();

  // The entry `url` must match; none (the refusal logged) when a key is set
  // and no trusted metadata lists it. Without a key: none, and `*listed`
  // (when given) says whether a refusal happened.
  static std::optional<ReleaseFile> Expect(const std::string& url, bool* refused = nullptr);

  // `text` as fetched from `url`, against its entry.
  static bool VerifyText(std::string_view text, const std::string& url);
  // The file at `path`, fetched from `url`, against its entry.
  static bool VerifyFile(const std::string& path, const std::string& url);
  // The same with the digest taken on a worker; callback(ok) once.
  static Routine VerifyFileInCo(std::string path, std::string url, std::function<void(bool ok)> callback);
  // A size and digest taken while the bytes arrived.
  static bool VerifyDigest(const std::string& url, uint64_t size, const std::string& digest);

  // Records a refusal of the file at `url` for `reason`; false.
  static bool Refuse(const std::string& url, const std::string& reason);

  // The message box text for the last refused file, translated:
  // "签名校验失败：" + name; "" when nothing was refused.
  static std::string FailureText();

  // The name the error names: the address's last path part, without a query.
  static std::string NameOf(const std::string& url);
  // Where the signature of `url` is: ".sig" after the path, before any query.
  static std::string SignatureUrl(const std::string& url);
};

}  // namespace corvid::HotUpdate
