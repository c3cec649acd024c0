#pragma once
// Web requests on libcurl: GET and HEAD with time-outs and byte ranges.
// Send is synchronous and may run on any thread; SendAsync runs on the shared
// thread pool and calls its completion on the main thread (an engine frame).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/routine.h"

namespace corvid {

enum class WebMethod { Get, Head, Post };

// Why a request did not complete at the transport level.
enum class WebError {
  None,       // a response arrived (any HTTP status)
  Connect,    // name resolution or connection failed
  Timeout,    // the time-out passed
  Transfer,   // the connection broke or the reply was malformed
  Aborted,    // the body sink or the cancel flag stopped it
  TooLarge,   // the body passed max_body_bytes (not read to its end)
  TooSlow,    // fewer than low_speed_bytes a second over low_speed_seconds
  Other,
};

struct WebRequestOptions {
  std::string url;
  WebMethod method = WebMethod::Get;
  double timeout_seconds = 0;          // whole transfer; 0: none
  double connect_timeout_seconds = 0;  // 0: libcurl's default
  // Bytes [first, last] ("Range: bytes=first-last"); last absent: to the end.
  std::optional<std::pair<uint64_t, std::optional<uint64_t>>> range;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // sent with Post
  bool follow_redirects = true;
  // Bounds for content of unknown makers: more body than this ends the
  // transfer at once with TooLarge (0: none); a transfer slower than
  // low_speed_bytes per second over low_speed_seconds (no byte at all
  // included) ends with TooSlow (0: no such deadline).
  uint64_t max_body_bytes = 0;
  long low_speed_bytes = 0;
  double low_speed_seconds = 0;
  // Receives the body as it arrives instead of collecting it; returning false
  // aborts the transfer. Called on the thread that runs the request.
  std::function<bool(std::string_view chunk)> on_data;
  // Set from any thread to abort.
  std::shared_ptr<std::atomic<bool>> cancel;
};

struct WebResponse {
  WebError error = WebError::None;
  std::string error_text;  // libcurl's message
  long status = 0;         // HTTP status; 0 when no response arrived
  std::string body;        // empty when on_data took it
  std::vector<std::pair<std::string, std::string>> headers;  // of the final response
  uint64_t received = 0;   // body bytes received

  bool Ok() const { return error == WebError::None && status >= 200 && status < 300; }
  // Value of a header (case-insensitive name), or none.
  std::optional<std::string> Header(std::string_view name) const;
  // Content-Length of the reply, or none.
  std::optional<uint64_t> ContentLength() const;
};

// A request under way; Done() once its completion has been delivered.
class WebRequestOperation {
 public:
  bool Done() const { return done_.load(std::memory_order_acquire); }
  const WebResponse& Response() const { return response_; }  // once Done
  void Cancel() { cancel_->store(true); }

 private:
  friend class WebRequest;
  std::atomic<bool> done_{false};
  WebResponse response_;
  std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
};

class WebRequest {
 public:
  // libcurl's process-wide set-up, once, from any thread. Every request calls
  // it; code that drives libcurl itself calls it first instead of its own
  // curl_global_init, so that the shared pool ends before the TLS cleanup.
  static void Initialize();

  // The certificate authorities that HTTPS servers are checked against, as
  // PEM text; empty (the default): the system's store. Set at start-up from
  // the installed package's settings, so that a studio's content server may
  // use a private authority. Any thread; requests started later use it.
  static void SetTrustedCertificates(std::string pem);
  // Applies that trust to a libcurl handle (a CURL*) of code that drives
  // libcurl itself, as Send does for its own.
  static void ApplyTrust(void* curl);

  static WebResponse Send(const WebRequestOptions& options);
  static WebResponse Get(const std::string& url, double timeout_seconds = 0);
  static WebResponse Head(const std::string& url, double timeout_seconds = 0);

  // `completion` (may be empty) runs on the main thread with the response,
  // then the operation reads as done. Started with no engine running, the
  // completion runs on the worker thread; an engine that ends first drops it.
  // A routine waits for it with `co_await op;`.
  static std::shared_ptr<WebRequestOperation> SendAsync(
      WebRequestOptions options, std::function<void(const WebResponse&)> completion = {});
};

// `co_await op;` in a routine: resumes on the first frame after the request is
// done (at once when it is done already). The awaiter owns nothing, so the
// g++ 12 fault with co_await temporaries cannot touch it.
struct WebRequestAwaiter {
  const WebRequestOperation* op;
  bool await_ready() const noexcept { return op == nullptr || op->Done(); }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) const;
  void await_resume() const noexcept {}
};
inline WebRequestAwaiter operator co_await(const std::shared_ptr<WebRequestOperation>& op) {
  return WebRequestAwaiter{op.get()};
}

}  // namespace corvid
