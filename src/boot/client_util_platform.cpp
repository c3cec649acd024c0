// The ClientUtil functions that reach the installed package, the persistent
// folder and the network.
#include <cmath>

#include "boot/builtin_assets.h"
#include "boot/client_util.h"
#include "boot/custom_log.h"
#include "boot/path_util.h"
#include "platform/app/application.h"
#include "platform/core/log.h"
#include "platform/core/routine.h"
#include "platform/io/web_request.h"

namespace corvid {

namespace {

// 1.2345 seconds is 1234.5 ms, cut to 1234, so 1.234 is returned. Zero, negative and
// sub-millisecond values give 0.0.
double TimeoutSeconds(float timeout) {
  // Whole milliseconds, as the engine's request time-out takes them.
  const double ms = std::floor(static_cast<double>(timeout) * 1000.0);
  return ms > 0 ? ms / 1000.0 : 0.0;
}

// The status is looked at only when no transport error is set. A timeout counts as
// ConnectionError; status 204 is Success, while 304 and 404 are ProtocolError.
WebRequestResult ResultOf(const WebResponse& r) {
  if (r.error == WebError::Connect || r.error == WebError::Timeout) return WebRequestResult::ConnectionError;
  if (r.error != WebError::None) return WebRequestResult::DataProcessingError;
  if (r.status < 200 || r.status >= 300) return WebRequestResult::ProtocolError;
  return WebRequestResult::Success;
}

std::string FailureText(const WebResponse& r) {
  if (r.error != WebError::None) return r.error_text.empty() ? "request failed" : r.error_text;
  return "HTTP/1.1 " + std::to_string(r.status);
}

}  // namespace

std::string ClientUtil::ReadActionCfg(const std::string& name) {
  const std::string path = "Config/Action/" + name;
  auto text = ReadStreamingAsset(path);
  if (!text) {
    Log::Error("can't read " + StreamingAssetSourceName(path));
    return {};
  }
  return std::move(*text);
}

std::string ClientUtil::GetCurrentVersion() {
  const auto streaming = SplitVersionLines(ReadStreamingAsset("version.txt").value_or(""));
  const auto persistent =
      SplitVersionLines(ReadFile(PathUtil::Combine(Application::PersistentDataPath(), "version.txt")));
  // An absent or empty list stands as "0.0.0". That has three parts, and CompareVersion throws
  // when the other version has a different count.
  const std::string last_streaming = streaming.empty() ? "0.0.0" : streaming.back();
  const std::string last_persistent = persistent.empty() ? "0.0.0" : persistent.back();
  CustomLog::LogTag(TagLog::Hotfix, "LastStreamingVersion = " + last_streaming);
  CustomLog::LogTag(TagLog::Hotfix, "LastPersistentVersion = " + last_persistent);
  // With "1.9.0" in the package and "1.10.0" in the persistent folder the comparison gives -1 and
  // the persistent list is chosen. The chosen list can still be empty, as when both files are
  // missing, hence the second fallback.
  const auto& chosen = CompareVersion(last_streaming, last_persistent) < 0 ? persistent : streaming;
  const std::string current = chosen.empty() ? "0.0.0" : chosen.back();
  CustomLog::LogTag(TagLog::Hotfix, "CurVersion = " + current);
  return current;
}

bool ClientUtil::HTTPUrlExists(const std::string& url, float timeout) {
  const WebResponse r = WebRequest::Head(url, TimeoutSeconds(timeout));
  if (r.Ok()) return true;
  Log::Warning(url + " doesn't exist: " + FailureText(r));
  return false;
}

WebRequestResult ClientUtil::WebRequestGetTextSync(const std::string& url, std::string& result, float timeout) {
  const WebResponse r = WebRequest::Get(url, TimeoutSeconds(timeout));
  const WebRequestResult code = ResultOf(r);
  // The result is overwritten in either case, so old text in the caller's string does not survive
  // a failure, and the body of an error page is dropped.
  result = code == WebRequestResult::Success ? r.body : std::string();
  return code;
}

// The result code is discarded here, so a failed request and an empty body look the same to the
// caller.
std::string ClientUtil::HTTPGetText(const std::string& url, float timeout) {
  std::string text;
  WebRequestGetTextSync(url, text, timeout);
  return text;
}

// The url and callback are taken by value because the coroutine outlives the call that started it;
// references to the caller's objects could dangle after the wait.
Routine ClientUtil::WebRequestGetText(std::string url, std::function<void(WebRequestResult, std::string)> callback,
                                      float timeout) {
  WebRequestOptions options;
  options.url = std::move(url);
  options.timeout_seconds = TimeoutSeconds(timeout);
  std::shared_ptr<WebRequestOperation> op = WebRequest::SendAsync(std::move(options));
  co_await op;
  const WebResponse response = op->Response();
  const WebRequestResult code = ResultOf(response);
  // The callback also runs on failure, with the code and empty text, so a caller waiting for it is
  // not left hanging.
  if (callback) callback(code, code == WebRequestResult::Success ? response.body : std::string());
}

}  // namespace corvid
