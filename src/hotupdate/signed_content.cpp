/*
 * Checks fetched content against its entry in the trusted release metadata, by size and digest.
 * Each Verify function passes at once when the client has no key; otherwise it gets the entry from
 * Expect, measures the content with the entry's digest kind and lets Compare decide. Accept and
 * Refuse record the result in LastSignatureFailure, which FailureText turns into the message to
 * show, so that text describes the latest check.
 */
#include "hotupdate/signed_content.h"

#include <atomic>
#include <filesystem>
#include <memory>

#include "boot/custom_log.h"
#include "boot/service_hooks.h"
#include "hotupdate/hot_update_config.h"
#include "hotupdate/release_trust.h"
#include "platform/core/log.h"
#include "platform/io/thread_pool.h"

namespace corvid::HotUpdate {

const char* const SignedContent::kFailurePrefix = "签名校验失败：";

namespace {

bool Refuse(const std::string& url, const std::string& reason) { return SignedContent::Refuse(url, reason); }

}  // namespace

// Always returns false, so a check can record its failure and return in one statement.
bool SignedContent::Refuse(const std::string& url, const std::string& reason) {
  HotUpdateConfig& cfg = HotUpdateConfig::Instance();
  cfg.LastSignatureFailure = SignedContent::NameOf(url);
  Log::Error(std::string(SignedContent::kFailurePrefix) + cfg.LastSignatureFailure + " (" + reason + ", " + url +
             ")");
  return false;
}

namespace {

// Clears the name left by an earlier refusal; without this FailureText would still report a
// failure after a successful retry.
bool Accept(const std::string& url) {
  HotUpdateConfig::Instance().LastSignatureFailure.clear();
  CustomLog::LogTag(TagLog::Hotfix, "signature ok: " + url);
  return true;
}

bool Compare(const ReleaseFile& entry, const std::string& url, uint64_t size, const std::string& digest) {
  if (size != entry.size)
    return Refuse(url, std::to_string(size) + " bytes where the release metadata lists " + std::to_string(entry.size));
  if (digest != entry.digest) return Refuse(url, "its digest is not the one the release metadata lists");
  return Accept(url);
}

}  // namespace

bool SignedContent::Required() { return !HotUpdateConfig::Instance().UpdatePublicKeys.empty(); }

// An empty result has two meanings: no key is configured, or the address was refused. The refused
// flag tells them apart. The entry is returned as a copy, so it stays valid if Release is replaced
// later.
std::optional<ReleaseFile> SignedContent::Expect(const std::string& url, bool* refused) {
  if (refused) *refused = false;
  if (!Required()) return std::nullopt;
  if (const ReleaseFile* entry = ReleaseTrust::EntryFor(url)) return *entry;
  if (refused) *refused = true;
  const auto& release = HotUpdateConfig::Instance().Release;
  Refuse(url, release ? "not listed in the release metadata" : "no release metadata was verified");
  return std::nullopt;
}

// Repeats the text of kFailurePrefix as a literal for translation, so the two have to be changed
// together.
std::string SignedContent::FailureText() {
  const std::string& name = HotUpdateConfig::Instance().LastSignatureFailure;
  return name.empty() ? std::string() : TranslatePreText("签名校验失败：") + name;
}

std::string SignedContent::NameOf(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The suffix goes before the query: "a.zip?v=2" becomes "a.zip.sig?v=2".
std::string SignedContent::SignatureUrl(const std::string& url) {
  const size_t query = url.find_first_of("?#");
  if (query == std::string::npos) return url + ".sig";
  return url.substr(0, query) + ".sig" + url.substr(query);
}

bool SignedContent::VerifyText(std::string_view text, const std::string& url) {
  if (!Required()) return true;
  bool refused = false;
  const auto entry = Expect(url, &refused);
  if (!entry) return false;
  return Compare(*entry, url, text.size(), ContentDigest::Of(text, entry->digest_kind));
}

// The caller must have hashed with the entry's digest kind. Both kinds give 64 digits, so a digest
// of the other kind shows up only as a mismatch.
bool SignedContent::VerifyDigest(const std::string& url, uint64_t size, const std::string& digest) {
  if (!Required()) return true;
  const auto entry = Expect(url);
  return entry && Compare(*entry, url, size, digest);
}

bool SignedContent::VerifyFile(const std::string& path, const std::string& url) {
  if (!Required()) return true;
  const auto entry = Expect(url);
  if (!entry) return false;
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return Refuse(url, path + ": " + ec.message());
  auto digest = ContentDigest::OfFile(path, entry->digest_kind);
  if (!digest) return Refuse(url, path + " cannot be read");
  return Compare(*entry, url, size, *digest);
}

// Hashes on the thread pool and compares after resuming, so the configuration and the log are not
// touched from the worker.
Routine SignedContent::VerifyFileInCo(std::string path, std::string url, std::function<void(bool ok)> callback) {
  if (!Required()) {
    if (callback) callback(true);
    co_return;
  }
  const auto entry = Expect(url);
  if (!entry) {
    if (callback) callback(false);
    co_return;
  }
  // Shared by the routine and the worker, so it outlives whichever ends first. The worker writes
  // size and digest before the release store to done, and they may be read only after an acquire
  // load has seen it true.
  struct Work {
    std::atomic<bool> done{false};
    std::optional<std::string> digest;  // published by `done`
    uint64_t size = 0;
  };
  auto work = std::make_shared<Work>();
  const bool queued = ThreadPool::Shared().Submit([work, path, kind = entry->digest_kind] {
    std::error_code ec;
    work->size = std::filesystem::file_size(path, ec);
    if (!ec) work->digest = ContentDigest::OfFile(path, kind);
    work->done.store(true, std::memory_order_release);
  });
  // When the pool did not take the job, done would never become true, so the wait is skipped and
  // the file is refused below.
  if (queued) {
    while (!work->done.load(std::memory_order_acquire)) co_await NextFrame{};
  }
  const bool ok = queued && work->digest ? Compare(*entry, url, work->size, *work->digest)
                                         : Refuse(url, path + " cannot be read");
  if (callback) callback(ok);
}

}  // namespace corvid::HotUpdate
