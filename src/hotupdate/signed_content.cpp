#include "hotupdate/signed_content.h"

#include <atomic>
#include <memory>

#include "boot/custom_log.h"
#include "boot/service_hooks.h"
#include "hotupdate/hot_update_config.h"
#include "hotupdate/update_signature.h"
#include "platform/core/log.h"
#include "platform/io/thread_pool.h"
#include "platform/io/web_request.h"

namespace corvid::HotUpdate {

const char* const SignedContent::kFailurePrefix = "签名校验失败：";

namespace {

using Check = UpdateSignature::Check;

// The signature text, or "" when it cannot be had: a missing signature is
// refused like a wrong one, so an attacker gains nothing by blocking it.
std::string FetchSignature(const std::string& url) {
  const WebResponse r = WebRequest::Get(SignedContent::SignatureUrl(url), 5);
  return r.Ok() ? r.body : std::string();
}

bool Report(Check check, const std::string& url) {
  HotUpdateConfig& cfg = HotUpdateConfig::Instance();
  if (check == Check::Ok) {
    cfg.LastSignatureFailure.clear();
    CustomLog::LogTag(TagLog::Hotfix, "signature ok: " + url);
    return true;
  }
  cfg.LastSignatureFailure = SignedContent::NameOf(url);
  Log::Error(std::string(SignedContent::kFailurePrefix) + cfg.LastSignatureFailure + " (" +
             UpdateSignature::Describe(check) + ", " + SignedContent::SignatureUrl(url) + ")");
  return false;
}

}  // namespace

bool SignedContent::Required() { return HotUpdateConfig::Instance().UpdatePublicKey.has_value(); }

std::string SignedContent::FailureText() {
  const std::string& name = HotUpdateConfig::Instance().LastSignatureFailure;
  return name.empty() ? std::string() : TranslatePreText("签名校验失败：") + name;
}

std::string SignedContent::NameOf(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string SignedContent::SignatureUrl(const std::string& url) {
  const size_t query = url.find_first_of("?#");
  if (query == std::string::npos) return url + ".sig";
  return url.substr(0, query) + ".sig" + url.substr(query);
}

bool SignedContent::VerifyText(std::string_view text, const std::string& url) {
  const auto& key = HotUpdateConfig::Instance().UpdatePublicKey;
  if (!key) return true;
  return Report(UpdateSignature::Verify(text, FetchSignature(url), *key), url);
}

bool SignedContent::VerifyFile(const std::string& path, const std::string& url) {
  const auto& key = HotUpdateConfig::Instance().UpdatePublicKey;
  if (!key) return true;
  return Report(UpdateSignature::VerifyFile(path, FetchSignature(url), *key), url);
}

Routine SignedContent::VerifyFileInCo(std::string path, std::string url, std::function<void(bool ok)> callback) {
  const auto key = HotUpdateConfig::Instance().UpdatePublicKey;
  if (!key) {
    if (callback) callback(true);
    co_return;
  }
  struct Work {
    std::atomic<bool> done{false};
    Check check = Check::Unreadable;  // published by `done`
  };
  auto work = std::make_shared<Work>();
  std::string signature = FetchSignature(url);
  const bool queued = ThreadPool::Shared().Submit([work, path, signature, k = *key] {
    work->check = UpdateSignature::VerifyFile(path, signature, k);
    work->done.store(true, std::memory_order_release);
  });
  if (queued) {
    while (!work->done.load(std::memory_order_acquire)) co_await NextFrame{};
  }
  const bool ok = Report(queued ? work->check : Check::Unreadable, url);
  if (callback) callback(ok);
}

}  // namespace corvid::HotUpdate
