#pragma once
// HotUpdate::SignedContent: the client's side of signed updates. When
// "client.json" carries `update_public_key`, every piece of content the update
// fetches and then runs or installs (the version list, the base configuration,
// each patch archive, each hotfix script, the whole package) must come with a
// valid "<address>.sig"; without the key every check passes, as before.
//
// A refused check writes the error "签名校验失败：" + name (the file name from
// the address) with the reason and keeps the name in
// HotUpdateConfig::LastSignatureFailure for the update flow's message box.
//
// Main thread. The fetch of the signature blocks with a 5-second time-out, as
// the configuration checks do; a file's digest is taken on a worker in
// VerifyFileInCo so that a large archive never holds a frame.
#include <functional>
#include <string>
#include <string_view>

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

  // `text` as fetched from `url`, against its SignatureUrl.
  static bool VerifyText(std::string_view text, const std::string& url);
  // The file at `path`, fetched from `url`, against its SignatureUrl.
  static bool VerifyFile(const std::string& path, const std::string& url);
  // The same with the digest taken on a worker; callback(ok) once.
  static Routine VerifyFileInCo(std::string path, std::string url, std::function<void(bool ok)> callback);

  // The message box text for the last refused file, translated:
  // "签名校验失败：" + name; "" when nothing was refused.
  static std::string FailureText();

  // The name the error names: the address's last path part, without a query.
  static std::string NameOf(const std::string& url);
  // Where the signature of `url` is: ".sig" after the path, before any query.
  static std::string SignatureUrl(const std::string& url);
};

}  // namespace corvid::HotUpdate
