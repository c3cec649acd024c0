/*
 * Builds size-limited and time-limited requests for update content and runs them, awaited in a
 * routine or blocking. BoundFor supplies the limit that Options takes, Send or SendNow runs the
 * result, and TooLarge and Describe interpret the response. No state is kept here: limits come
 * from HotUpdateConfig, and the trusted sizes from SignedContent, at each call.
 */
#include "hotupdate/update_fetch.h"

#include <algorithm>

#include "hotupdate/hot_update_config.h"
#include "hotupdate/signed_content.h"
#include "platform/core/log.h"

namespace corvid::HotUpdate {

WebRequestOptions UpdateFetch::Options(const std::string& url, uint64_t maxBytes, double timeoutSeconds,
                                       WebMethod method) {
  const HotUpdateConfig& cfg = HotUpdateConfig::Instance();
  WebRequestOptions o;
  o.url = url;
  o.method = method;
  o.timeout_seconds = timeoutSeconds;
  // The same deadline serves as connect time-out and as the low-speed window below.
  o.connect_timeout_seconds = cfg.UpdateProgressDeadlineSeconds;
  o.max_body_bytes = maxBytes;
  o.low_speed_bytes = cfg.UpdateMinBytesPerSecond;
  o.low_speed_seconds = cfg.UpdateProgressDeadlineSeconds;
  return o;
}

std::optional<uint64_t> UpdateFetch::BoundFor(const std::string& url, uint64_t cap) {
  if (!SignedContent::Required()) return cap;
  const auto entry = SignedContent::Expect(url);
  if (!entry) return std::nullopt;
  // A listed empty file is fetched with a bound of one byte: 0 means none.
  return std::max<uint64_t>(entry->size, 1);
}

Routine UpdateFetch::Send(WebRequestOptions options, std::function<void(const WebResponse&)> callback) {
  // The frame owns the operation, so the response reference stays valid until the callback
  // returns.
  std::shared_ptr<WebRequestOperation> op = WebRequest::SendAsync(std::move(options));
  co_await op;
  if (callback) callback(op->Response());
}

WebResponse UpdateFetch::SendNow(const WebRequestOptions& options) { return WebRequest::Send(options); }

bool UpdateFetch::TooLarge(const std::string& url, const WebResponse& response) {
  // False covers other failures too, so it does not mean the request succeeded.
  if (response.error != WebError::TooLarge) return false;
  if (SignedContent::Required()) SignedContent::Refuse(url, response.error_text + ", more than the release metadata lists");
  else Log::Warning(url + ": " + response.error_text);
  return true;
}

std::string UpdateFetch::Describe(const WebResponse& r) {
  if (r.error != WebError::None) return r.error_text.empty() ? "request failed" : r.error_text;
  return "HTTP " + std::to_string(r.status);
}

}  // namespace corvid::HotUpdate
