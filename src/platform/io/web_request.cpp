/*
 * Carries out HTTP requests through libcurl. Send sets up an easy handle from the options, lets
 * the callbacks fill the response through a shared Transfer while curl_easy_perform blocks, then
 * turns the result code into a WebError. SendAsync queues that same Send on the shared thread pool
 * and hands the response to the completion, through the engine loop when there is one, before the
 * operation reads as done. The process-wide set-up has to come first, so both call Initialize; the
 * trusted certificates are shared state under a mutex, read afresh for each request.
 */
#include "platform/io/web_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>

#include "platform/core/engine_loop.h"
#include "platform/core/log.h"
#include "platform/io/thread_pool.h"

namespace corvid {

namespace {

std::mutex trust_mutex;
std::shared_ptr<const std::string> trusted;  // PEM; null: the system's store

}  // namespace

void WebRequest::SetTrustedCertificates(std::string pem) {
  auto next = pem.empty() ? nullptr : std::make_shared<const std::string>(std::move(pem));
  std::lock_guard<std::mutex> lock(trust_mutex);
  trusted = std::move(next);
}

void WebRequest::ApplyTrust(void* curl) {
  std::shared_ptr<const std::string> pem;
  {
    std::lock_guard<std::mutex> lock(trust_mutex);
    pem = trusted;
  }
  if (!pem) return;
  // CURL_BLOB_COPY makes libcurl keep its own copy, so the handle does not depend on pem after
  // this function returns.
  curl_blob blob{const_cast<char*>(pem->data()), pem->size(), CURL_BLOB_COPY};
  curl_easy_setopt(static_cast<CURL*>(curl), CURLOPT_CAINFO_BLOB, &blob);
  // Only the named authorities: the system's folder of certificates is not
  // consulted beside them.
  curl_easy_setopt(static_cast<CURL*>(curl), CURLOPT_CAPATH, nullptr);
}

void WebRequest::Initialize() {
  static std::once_flag once;
  std::call_once(once, [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // Requests run on the shared pool: its threads start here too, with the
    // rest of the set-up, and not inside the frame of a first request.
    ThreadPool::Shared();
    // Exit handlers run last-registered first: the shared pool's threads end
    // (and free their TLS state) before the TLS library cleans up.
    std::atexit([] { ThreadPool::Shared().Shutdown(); });
  });
}

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// What the callbacks share during one request; both pointers have to stay valid until
// curl_easy_perform returns. too_large lets Send tell the body limit from other reasons for
// stopping, since libcurl reports a refused write as CURLE_WRITE_ERROR whatever the cause.
struct Transfer {
  const WebRequestOptions* options;
  WebResponse* response;
  bool sink_refused = false;
  bool too_large = false;
};

// Returning a count other than n makes libcurl stop with CURLE_WRITE_ERROR, which is how a cancel,
// the body limit or a refusing sink ends the transfer.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t->options->cancel && t->options->cancel->load()) return 0;
  // Tested before the chunk is counted or delivered: with a limit of 100 and 90 received, a chunk
  // of 20 makes 110, so it is dropped whole and received stays at 90.
  if (t->options->max_body_bytes > 0 && t->response->received + n > t->options->max_body_bytes) {
    t->too_large = true;
    return 0;
  }
  t->response->received += n;
  if (t->options->on_data) {
    if (!t->options->on_data(std::string_view(data, n))) {
      t->sink_refused = true;
      return 0;
    }
  } else {
    t->response->body.append(data, n);
  }
  return n;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.rfind("HTTP/", 0) == 0) {
    t->response->headers.clear();  // a new response (after a redirect or 100)
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    // Repeated headers such as Set-Cookie stay separate entries in arrival order; Header returns
    // the first.
    t->response->headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  return n;
}

// A non-zero result makes libcurl end with CURLE_ABORTED_BY_CALLBACK. libcurl also calls this
// while no data flows, so a cancel takes effect on a stalled transfer, where OnBody would not run.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  return t->options->cancel && t->options->cancel->load() ? 1 : 0;
}

// Failures without their own case, such as a certificate that does not verify, become Other.
// CURLE_FILESIZE_EXCEEDED lands there too, and Send then replaces it with TooLarge.
WebError Classify(CURLcode code) {
  switch (code) {
    case CURLE_OK: return WebError::None;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return WebError::Connect;
    case CURLE_OPERATION_TIMEDOUT: return WebError::Timeout;
    case CURLE_WRITE_ERROR:
    case CURLE_ABORTED_BY_CALLBACK: return WebError::Aborted;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_SSL_CONNECT_ERROR: return WebError::Transfer;
    default: return WebError::Other;
  }
}

}  // namespace

std::optional<std::string> WebResponse::Header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (EqualsNoCase(k, name)) return v;
  }
  return std::nullopt;
}

std::optional<uint64_t> WebResponse::ContentLength() const {
  auto v = Header("Content-Length");
  if (!v || v->empty()) return std::nullopt;
  uint64_t n = 0;
  for (char c : *v) {
    if (c < '0' || c > '9') return std::nullopt;
    // Stops before the multiplication could wrap: with n at most (UINT64_MAX - 9) / 10, n * 10
    // plus a digit still fits. A larger number counts as no length.
    if (n > (UINT64_MAX - 9) / 10) return std::nullopt;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  return n;
}

WebResponse WebRequest::Send(const WebRequestOptions& options) {
  Initialize();
  WebResponse response;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    response.error = WebError::Other;
    response.error_text = "cannot create a request";
    return response;
  }
  Transfer transfer{&options, &response};
  char error[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_URL, options.url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Only web addresses: a game-supplied address must not read local files.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, options.follow_redirects ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  ApplyTrust(curl);
  if (options.method == WebMethod::Head) curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  if (options.method == WebMethod::Post) {
    // The size is given so that a body holding zero bytes is sent whole. libcurl does not copy
    // POSTFIELDS, so options.body must stay unchanged until the perform returns.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(options.body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, options.body.data());
  }
  // libcurl reads 0 ms as "no limit": a time-out below a millisecond is one.
  const auto millis = [](double seconds) { return std::max(1L, static_cast<long>(std::min(seconds, 1e6) * 1000)); };
  // For example 0.0004 s becomes 0 ms and is raised to 1, and the cap of 1e6 s gives 1e9 ms, which
  // fits a 32-bit long.
  if (options.timeout_seconds > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, millis(options.timeout_seconds));
  if (options.connect_timeout_seconds > 0)
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, millis(options.connect_timeout_seconds));
  // Lets libcurl refuse early when the server announces a larger length; OnBody enforces the limit
  // when no length is announced.
  if (options.max_body_bytes > 0)
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_body_bytes));
  if (options.low_speed_bytes > 0 && options.low_speed_seconds > 0) {
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, options.low_speed_bytes);
    // Rounded to whole seconds, at least one: 2.5 gives 3, and 0.2 gives 1 rather than 0, which
    // would switch the check off.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(options.low_speed_seconds + 0.5)));
  }
  std::string range;
  if (options.range) {
    // The pair 100 and 199 gives "100-199"; an absent end gives "100-", up to the end of the
    // resource.
    range = std::to_string(options.range->first) + "-";
    if (options.range->second) range += std::to_string(*options.range->second);
    curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
  }
  curl_slist* headers = nullptr;
  for (const auto& [k, v] : options.headers) headers = curl_slist_append(headers, (k + ": " + v).c_str());
  if (headers != nullptr) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  if (options.cancel) {
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  }
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  response.status = status;
  response.error = Classify(code);
  if (code != CURLE_OK) response.error_text = error[0] ? error : curl_easy_strerror(code);
  if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    response.error = WebError::TooLarge;
    response.error_text = "the body is larger than " + std::to_string(options.max_body_bytes) + " bytes";
  } else if (code == CURLE_OPERATION_TIMEDOUT && options.low_speed_bytes > 0 &&
             std::string_view(response.error_text).find("too slow") != std::string_view::npos) {
    // libcurl reports a low-speed abort with the same code as a passed time-out; its message is
    // what tells them apart, so error_text has to be filled first.
    response.error = WebError::TooSlow;
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return response;
}

WebResponse WebRequest::Get(const std::string& url, double timeout_seconds) {
  WebRequestOptions o;
  o.url = url;
  o.timeout_seconds = timeout_seconds;
  return Send(o);
}

WebResponse WebRequest::Head(const std::string& url, double timeout_seconds) {
  WebRequestOptions o;
  o.url = url;
  o.method = WebMethod::Head;
  o.timeout_seconds = timeout_seconds;
  return Send(o);
}

void WebRequestAwaiter::await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
  // The condition keeps a raw pointer, so a shared_ptr to the operation has to stay alive in the
  // routine until it resumes.
  const WebRequestOperation* o = op;
  h.promise().condition = [o] { return o->Done(); };
  h.promise().SetWait(RoutineWait::Condition);
}

std::shared_ptr<WebRequestOperation> WebRequest::SendAsync(WebRequestOptions options,
                                                           std::function<void(const WebResponse&)> completion) {
  Initialize();
  auto op = std::make_shared<WebRequestOperation>();
  // Both sides end up with one flag: the caller's when it brought one, else the operation's own,
  // so that Cancel() reaches the running request either way.
  if (options.cancel) op->cancel_ = options.cancel;
  else options.cancel = op->cancel_;
  // With an engine, the completion runs on the main thread in a frame; if that
  // engine is gone by then, the completion is dropped (the game is ending).
  // Without one (tools), it runs where the request ended.
  const bool main_thread = EngineLoop::Current() != nullptr;
  std::shared_ptr<EngineLoop::AsyncWork> work;
  if (main_thread) work = std::make_shared<EngineLoop::AsyncWork>([cancel = options.cancel] { cancel->store(true); });
  auto finish = [op, main_thread, work, completion = std::move(completion)](WebResponse response) mutable {
    // Written before the release store to done_, so that a thread which sees Done() true also sees
    // the whole response.
    op->response_ = std::move(response);
    // A posted completion that an ending engine drops still leaves the
    // operation done: the last copy of this guard marks it.
    struct DoneWhenDropped {
      std::shared_ptr<WebRequestOperation> op;
      ~DoneWhenDropped() {
        if (op) op->done_.store(true, std::memory_order_release);
      }
    };
    auto guard = std::make_shared<DoneWhenDropped>();
    guard->op = op;
    // The guard lives only in the posted action: once the work below has
    // ended, an engine that drops the action leaves nothing still to mark.
    auto deliver = [op, completion, guard = std::move(guard)] {
      if (completion) {
        try {
          completion(op->response_);
        } catch (const std::exception& e) {
          Log::Exception(e.what());
        }
      }
      op->done_.store(true, std::memory_order_release);
    };
    if (!main_thread) deliver();
    else if (!EngineLoop::Post(std::move(deliver))) op->done_.store(true, std::memory_order_release);
    work.reset();  // after the post: a waiting frame sees one or the other
  };
  const bool queued = ThreadPool::Shared().Submit(
      [options = std::move(options), finish]() mutable { finish(Send(options)); });
  if (!queued) {
    WebResponse r;
    r.error = WebError::Other;
    r.error_text = "the thread pool has stopped";
    // The pool took nothing, so the failure goes through the same finish as a real response, here
    // on the calling thread.
    finish(std::move(r));
  }
  return op;
}

}  // namespace corvid
