#include "hotupdate/http_download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
#include <filesystem>

#include "hotupdate/release_metadata.h"
#include "platform/core/log.h"
#include "platform/io/thread_pool.h"
#include "platform/io/web_request.h"

namespace corvid {

namespace {

constexpr long kBlock = 128 * 1024;
using Clock = std::chrono::steady_clock;

std::string StatusError(long status) {
  return "The remote server returned an error: (" + std::to_string(status) + ").";
}

// Options every request of the downloader shares: no proxy, no redirects,
// nothing cached, no signals (it runs on worker threads).
void CommonOptions(CURL* h, const std::string& url, int timeout_ms, char* error_buffer) {
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // Content comes over HTTP only: a configured or scripted address must not
  // reach files, mail or other services through libcurl's other schemes.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout_ms));
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  WebRequest::ApplyTrust(h);
}

struct SizeResult {
  int64_t length = 0;
  std::string error;  // empty on success
};

SizeResult RequestSize(const std::string& url, int timeout_ms) {
  WebRequest::Initialize();
  SizeResult r;
  CURL* h = curl_easy_init();
  if (!h) {
    r.error = "cannot create a request";
    return r;
  }
  char error_buffer[CURL_ERROR_SIZE] = {};
  CommonOptions(h, url, timeout_ms, error_buffer);
  curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_ms));
  const CURLcode code = curl_easy_perform(h);
  long status = 0;
  curl_off_t length = -1;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (code != CURLE_OK) {
    r.error = error_buffer[0] ? error_buffer : curl_easy_strerror(code);
  } else if (status < 200 || status >= 300) {
    r.error = StatusError(status);
  } else if (length < 0) {
    // Without a length nothing can be resumed or checked for completeness.
    r.error = "the response has no Content-Length";
  } else {
    r.length = length;
  }
  curl_easy_cleanup(h);
  return r;
}

}  // namespace

// Shared by the routine and the worker; the worker keeps it alive past the
// routine. Fields without atomics are written by the worker before it
// publishes `phase` or `m_IsDone` (release) and read after (acquire).
struct HttpDownLoad::Transfer {
  enum Phase { kConnecting = 0, kStreaming = 1, kNoBody = 2, kSetupFailed = 3, kWrongRange = 4 };

  std::atomic<bool> m_IsDone{false};
  std::atomic<int64_t> m_CurrLength{0};
  std::atomic<bool> cancel{false};
  std::atomic<int> phase{kConnecting};

  std::string url;
  int fd = -1;
  int64_t range = 0;
  int64_t limit = 0;   // no byte past this is written
  bool hash = false;   // take the digest (of the prefix, then of each block)
  HotUpdate::DigestKind digest_kind = HotUpdate::DigestKind::Blake2b;
  int timeout_ms = 5000;
  long min_rate = 0;
  int rate_window_ms = 10000;
  std::string digest;  // published by `m_IsDone`
  bool overflow = false;
  bool clean_end = false;  // the transfer ended without a transport error
  std::string setup_error;
  std::string close_error;
  std::string content_range;  // of the latest response head

  // Worker-only.
  CURL* easy = nullptr;
  int64_t offset = 0;
  std::optional<HotUpdate::ContentDigest> hasher;
  Clock::time_point last_activity;
  bool write_failed = false;

  // A ranged GET may be appended only when its answer is a 206 whose
  // Content-Range ("bytes FIRST-LAST/TOTAL") starts at the requested offset.
  bool RangeHonoured(long status) const {
    if (status != 206) return false;
    constexpr std::string_view kUnit = "bytes ";
    if (content_range.size() <= kUnit.size()) return false;
    for (size_t i = 0; i < kUnit.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(content_range[i])) != kUnit[i]) return false;
    const std::string first = std::to_string(range) + "-";
    return content_range.compare(kUnit.size(), first.size(), first) == 0;
  }
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  void Run(CURL* h);
};

size_t HttpDownLoad::Transfer::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  const size_t n = size * count;
  t->last_activity = Clock::now();
  const bool end_of_head = (n == 2 && data[0] == '\r') || (n == 1 && data[0] == '\n');
  if (t->phase.load(std::memory_order_relaxed) != kConnecting) return n;
  if (!end_of_head) {
    const std::string_view line(data, n);
    if (line.rfind("HTTP/", 0) == 0) t->content_range.clear();  // a new response begins
    constexpr std::string_view kName = "content-range:";
    if (line.size() > kName.size() &&
        std::equal(kName.begin(), kName.end(), line.begin(),
                   [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); })) {
      std::string_view v = line.substr(kName.size());
      while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
      while (!v.empty() && (v.back() == '\r' || v.back() == '\n' || v.back() == ' ')) v.remove_suffix(1);
      t->content_range = std::string(v);
    }
    return n;
  }
  long status = 0;
  curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200) return n;  // an interim answer; the final head follows
  if (status >= 300) {
    t->setup_error = StatusError(status);
    t->phase.store(kSetupFailed, std::memory_order_release);
    return 0;
  }
  if (t->range > 0 && !t->RangeHonoured(status)) {
    // Appending a body that does not start at our offset would splice two
    // different byte streams into one file; the partial file stays as it was.
    t->phase.store(kWrongRange, std::memory_order_release);
    return 0;
  }
  curl_off_t length = -1;
  curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  // A body of no stated length is read only when the size is known
  // beforehand (it is then bounded by that size).
  if (length == 0 || (length < 0 && !t->hash)) {  // nothing is read
    t->phase.store(kNoBody, std::memory_order_release);
    return 0;
  }
  t->offset = t->range;
  t->m_CurrLength.store(t->range, std::memory_order_release);
  t->phase.store(kStreaming, std::memory_order_release);
  return n;
}

size_t HttpDownLoad::Transfer::OnBody(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  const size_t n = size * count;
  t->last_activity = Clock::now();
  if (t->phase.load(std::memory_order_relaxed) != kStreaming) return 0;
  // A longer body than the file can have is refused at its first extra
  // byte, not read to its end.
  if (t->limit > 0 && t->offset + static_cast<int64_t>(n) > t->limit) {
    t->overflow = true;
    return 0;
  }
  if (t->hasher) t->hasher->Update(data, n);
  size_t done = 0;
  while (done < n) {
    const ssize_t w = ::pwrite(t->fd, data + done, n - done, t->offset);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      Log::Error(std::string("http download fail:") + std::strerror(errno));
      t->write_failed = true;
      return 0;
    }
    done += static_cast<size_t>(w);
    t->offset += w;
    t->m_CurrLength.fetch_add(w, std::memory_order_release);
  }
  return n;
}

// The digest of a resumed download covers the bytes already on disk: they
// are read back here, on the worker, before the transfer starts.
bool HashPrefix(int fd, int64_t range, HotUpdate::ContentDigest& hasher) {
  std::string block(1 << 20, '\0');
  for (int64_t at = 0; at < range;) {
    const ssize_t n = ::pread(fd, block.data(), static_cast<size_t>(std::min<int64_t>(range - at, block.size())), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    hasher.Update(block.data(), static_cast<size_t>(n));
    at += n;
  }
  return true;
}

void HttpDownLoad::Transfer::Run(CURL* h) {
  easy = h;
  if (hash) {
    hasher.emplace(digest_kind);
    if (!HashPrefix(fd, range, *hasher)) hasher.reset();
  }
  if (min_rate > 0) {
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, min_rate);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(rate_window_ms / 1000)));
  }
  CURLM* multi = curl_multi_init();
  char error_buffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  curl_multi_add_handle(multi, h);
  last_activity = Clock::now();
  bool stalled = false;
  bool cancelled = false;
  int running = 1;
  while (running) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    if (!running) break;
    if (cancel.load(std::memory_order_relaxed)) {
      cancelled = true;
      break;
    }
    if (Clock::now() - last_activity > std::chrono::milliseconds(timeout_ms)) {
      stalled = true;
      break;
    }
    curl_multi_poll(multi, nullptr, 0, 100, nullptr);
  }
  CURLcode result = CURLE_OK;
  int left = 0;
  while (CURLMsg* m = curl_multi_info_read(multi, &left))
    if (m->msg == CURLMSG_DONE) result = m->data.result;
  std::string message = stalled     ? "The operation has timed out."
                        : cancelled ? "the download was cancelled"
                        : error_buffer[0] ? error_buffer
                                          : curl_easy_strerror(result);
  clean_end = !stalled && !cancelled && result == CURLE_OK;
  const int p = phase.load(std::memory_order_relaxed);
  if (p == kConnecting) {
    setup_error = message;
    phase.store(kSetupFailed, std::memory_order_release);
  } else if (p == kStreaming && (stalled || cancelled || result != CURLE_OK) && !write_failed) {
    Log::Error("http download fail:" + message);
  }
  curl_multi_remove_handle(multi, h);
  curl_easy_cleanup(h);
  curl_multi_cleanup(multi);
  if (hasher && !overflow && m_CurrLength.load(std::memory_order_relaxed) == limit) digest = hasher->FinalHex();
  if (::close(fd) != 0) close_error = std::strerror(errno);
  fd = -1;
  m_IsDone.store(true, std::memory_order_release);
}

HttpDownLoad::HttpDownLoad() = default;

HttpDownLoad::~HttpDownLoad() {
  if (transfer_) transfer_->cancel = true;
}

bool HttpDownLoad::IsDone() const {
  return transfer_ && transfer_->m_IsDone.load(std::memory_order_acquire);
}

int64_t HttpDownLoad::CurrLength() const {
  return transfer_ ? transfer_->m_CurrLength.load(std::memory_order_acquire) : 0;
}

int64_t HttpDownLoad::GetLength(const std::string& url) {
  SizeResult r = RequestSize(url, timeoutMs);
  if (!r.error.empty()) {
    Log::Warning("http get length fail:" + url + " " + r.error);
    m_ErrorCode = ErrorCode::E_HTTP_HEADER_FAIL;
    return 0;
  }
  return r.length;
}

namespace {

// Cancels the worker when the routine ends for any reason, its component's
// destruction included; after a normal end the worker is already done.
struct CancelOnExit {
  std::shared_ptr<std::atomic<bool>> flag;
  ~CancelOnExit() { flag->store(true); }
};

}  // namespace

// The local file as Start found it.
struct HttpDownLoad::Local {
  int fd = -1;
  int64_t range = 0;     // bytes it holds: where the transfer resumes
  bool complete = false; // it holds the whole file already
};

Routine HttpDownLoad::RequestTotal(std::string url, int64_t* total) {
  *total = 0;
  if (expectedSize) {  // known: no size request to wait for or to trust
    *total = *expectedSize;
    co_return;
  }
  // Asked off the main thread so a slow server does not stall frames.
  WebRequest::Initialize();
  auto size = std::make_shared<SizeResult>();
  auto size_done = std::make_shared<std::atomic<bool>>(false);
  const int timeout_ms = timeoutMs;
  if (!ThreadPool::Shared().Submit([url, timeout_ms, size, size_done] {
        *size = RequestSize(url, timeout_ms);
        size_done->store(true, std::memory_order_release);
      })) {
    size->error = "no worker thread";
    size_done->store(true);
  }
  // Predicates and awaiters are named locals: GCC 12 destroys such
  // temporaries of a co_await expression twice.
  auto size_known = [size_done] { return size_done->load(std::memory_order_acquire); };
  WaitUntil sized(size_known);
  co_await sized;
  if (!size->error.empty()) {
    Log::Warning("http get length fail:" + url + " " + size->error);
    m_ErrorCode = ErrorCode::E_HTTP_HEADER_FAIL;
    co_return;
  }
  *total = size->length;
}

int HttpDownLoad::OpenLocal(const std::string& filePath, int64_t total, Local* local) {
  const int fd = ::open(filePath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    const std::string why = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    Log::Error("http dowanload fail:" + why);
    return ErrorCode::E_HTTP_CONN_FAIL;
  }
  local->fd = fd;
  local->range = st.st_size;
  // A file longer than the remote one cannot be a prefix of it: start again.
  if (local->range > total) {
    Log::Warning("http download: " + filePath + " holds " + std::to_string(local->range) +
                 " bytes, more than the remote " + std::to_string(total) + "; downloading it again");
    if (::ftruncate(fd, 0) != 0) {
      const std::string why = std::strerror(errno);
      ::close(fd);
      Log::Error("http dowanload fail:" + why);
      return ErrorCode::E_HTTP_CONN_FAIL;
    }
    local->range = 0;
  }
  local->complete = local->range == total;
  return ErrorCode::E_OK;
}

bool HttpDownLoad::Launch(const std::shared_ptr<Transfer>& t, const std::string& url, const Local& local) {
  CURL* h = curl_easy_init();
  curl_slist* headers = nullptr;
  char setup_buffer[CURL_ERROR_SIZE] = {};
  if (h) {
    CommonOptions(h, url, timeoutMs, setup_buffer);
    headers = curl_slist_append(headers, "Cache-Control: no-cache, no-store");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    headers = curl_slist_append(headers, "Connection: keep-alive");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kBlock);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, t.get());
    const std::string from = std::to_string(local.range) + "-";
    if (local.range > 0) curl_easy_setopt(h, CURLOPT_RANGE, from.c_str());  // copied by libcurl
  }
  t->fd = local.fd;
  t->range = local.range;
  const bool queued = h && ThreadPool::Shared().Submit([t, h, headers] {
    t->Run(h);
    curl_slist_free_all(headers);
  });
  if (!queued) {
    if (h) curl_easy_cleanup(h);
    curl_slist_free_all(headers);
    ::close(local.fd);
    Log::Error(std::string("http dowanload fail:") + (h ? "no worker thread" : "cannot create a request"));
  }
  return queued;
}

Routine HttpDownLoad::AwaitAnswer(std::shared_ptr<Transfer> t, int* code) {
  *code = ErrorCode::E_OK;
  auto has_answer = [t] {
    return t->phase.load(std::memory_order_acquire) != Transfer::kConnecting ||
           t->m_IsDone.load(std::memory_order_acquire);
  };
  WaitUntil answered(has_answer);
  co_await answered;
  const int phase = t->phase.load(std::memory_order_acquire);
  if (phase == Transfer::kSetupFailed || phase == Transfer::kWrongRange) {
    // No usable response: the file keeps what it had.
    auto worker_done = [t] { return t->m_IsDone.load(std::memory_order_acquire); };
    WaitUntil finished(worker_done);
    co_await finished;
  }
  if (phase == Transfer::kSetupFailed) {
    Log::Error("http dowanload fail:" + t->setup_error);
    *code = ErrorCode::E_HTTP_CONN_FAIL;
  } else if (phase == Transfer::kWrongRange) {
    Log::Error("http download fail: the server did not answer the range from " + std::to_string(t->range) +
               " (" + (t->content_range.empty() ? std::string("no Content-Range") : t->content_range) +
               "); nothing appended");
    *code = ErrorCode::E_DATA_ERROR;
  } else if (phase == Transfer::kStreaming && t->range > 0) {
    Log::Info("Continue to http download file, offset:" + std::to_string(t->range));
  }
}

Routine HttpDownLoad::Watch(std::shared_ptr<Transfer> t, int64_t total, OnProgress onPregress) {
  // Ten times a second.
  while (!t->m_IsDone.load(std::memory_order_acquire)) {
    if (onPregress) {
      Progress = static_cast<float>(static_cast<double>(t->m_CurrLength.load(std::memory_order_acquire)) /
                                    static_cast<double>(total));
      onPregress(Progress);
    }
    co_await WaitForSecondsRealtime{0.1};
  }
}

Routine HttpDownLoad::Start(std::string url, std::string filePath, OnComplete onComplete,
                            OnProgress onPregress) {
  auto complete = [&](bool ok, int code) {
    if (onComplete) onComplete(ok, code);
  };
  digest.clear();
  auto t = std::make_shared<Transfer>();
  transfer_ = t;
  t->url = url;
  t->timeout_ms = timeoutMs;
  t->min_rate = minBytesPerSecond;
  t->rate_window_ms = lowSpeedWindowMs;
  t->hash = expectedSize.has_value();
  t->digest_kind = digestKind;
  const auto cancel = std::shared_ptr<std::atomic<bool>>(t, &t->cancel);
  CancelOnExit guard{cancel};

  std::error_code ec;
  const auto parent = std::filesystem::path(filePath).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);

  int64_t total = 0;
  co_await RequestTotal(url, &total);
  if (total == 0) {
    complete(false, m_ErrorCode);
    co_return;
  }
  Local local;
  if (const int code = OpenLocal(filePath, total, &local); code != ErrorCode::E_OK) {
    complete(false, code);
    co_return;
  }
  if (local.complete) {
    // Its content is checked by the caller's digest.
    ::close(local.fd);
    complete(true, m_ErrorCode);
    co_return;
  }
  t->limit = total;
  if (!Launch(t, url, local)) {
    complete(false, ErrorCode::E_HTTP_CONN_FAIL);
    co_return;
  }
  int code = ErrorCode::E_OK;
  co_await AwaitAnswer(t, &code);
  if (code != ErrorCode::E_OK) {
    complete(false, code);
    co_return;
  }
  co_await Watch(t, total, std::move(onPregress));

  // The worker has closed the response and the file.
  const int64_t length = t->m_CurrLength.load(std::memory_order_acquire);
  if (!t->close_error.empty()) {
    Log::Error("http dowanload fail:" + t->close_error);
    complete(false, ErrorCode::E_CLOSE_FAIL);
    co_return;
  }
  Log::Info("Finish http download,IsDone:True, m_CurrLength：" + std::to_string(length) +
            ", totalLength:" + std::to_string(total));
  if (t->overflow) {
    Log::Error("http download fail: " + url + " sends more than its " + std::to_string(total) + " bytes");
    complete(false, ErrorCode::E_DATA_ERROR);
    co_return;
  }
  digest = t->digest;
  if (length == total) complete(true, m_ErrorCode);
  // A body that ended in good order short of a size known beforehand is
  // another file, not a broken transfer to resume.
  else if (length < total && expectedSize && t->clean_end) complete(false, ErrorCode::E_DATA_ERROR);
  else if (length < total) complete(false, ErrorCode::E_HTTP_DISCONNECT);
  else complete(false, ErrorCode::E_DATA_ERROR);
}

}  // namespace corvid
