#include "devtools/content_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <ctime>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include "devtools/release_reports.h"
#include "platform/core/log.h"

namespace corvid::HotUpdate {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxHeader = 16 * 1024;
constexpr int kIdleMillis = 10000;
constexpr size_t kBlock = 128 * 1024;

struct Request {
  std::string method;
  std::string target;
  std::string version;
  std::string range;
  std::string if_range;
  std::string if_none_match;
  std::string if_modified_since;
  bool keep_alive = true;
  int64_t body_length = 0;
};

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::optional<Request> ParseRequest(std::string_view head) {
  Request r;
  size_t eol = head.find("\r\n");
  std::string_view line = head.substr(0, eol);
  const size_t s1 = line.find(' ');
  const size_t s2 = line.rfind(' ');
  if (s1 == std::string_view::npos || s2 == s1) return std::nullopt;
  r.method = line.substr(0, s1);
  r.target = line.substr(s1 + 1, s2 - s1 - 1);
  r.version = line.substr(s2 + 1);
  if (r.version != "HTTP/1.1" && r.version != "HTTP/1.0") return std::nullopt;
  r.keep_alive = r.version == "HTTP/1.1";
  while (eol != std::string_view::npos) {
    const size_t start = eol + 2;
    eol = head.find("\r\n", start);
    std::string_view h = head.substr(start, eol == std::string_view::npos ? std::string_view::npos : eol - start);
    const size_t colon = h.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = Trim(h.substr(0, colon));
    const std::string_view value = Trim(h.substr(colon + 1));
    if (EqualsNoCase(name, "Range")) {
      r.range = value;
    } else if (EqualsNoCase(name, "If-Range")) {
      r.if_range = value;
    } else if (EqualsNoCase(name, "If-None-Match")) {
      r.if_none_match = value;
    } else if (EqualsNoCase(name, "If-Modified-Since")) {
      r.if_modified_since = value;
    } else if (EqualsNoCase(name, "Connection")) {
      if (EqualsNoCase(value, "close")) r.keep_alive = false;
      if (EqualsNoCase(value, "keep-alive")) r.keep_alive = true;
    } else if (EqualsNoCase(name, "Content-Length")) {
      r.body_length = std::strtoll(std::string(value).c_str(), nullptr, 10);
      if (r.body_length < 0) return std::nullopt;
    }
  }
  return r;
}

// The request path decoded and split; none when it is malformed, "escape"
// when a part would climb out of the folder.
enum class PathVerdict { Ok, Malformed, Escapes };

PathVerdict DecodePath(std::string_view target, std::string& relative) {
  if (target.empty() || target.front() != '/') return PathVerdict::Malformed;
  target = target.substr(0, target.find_first_of("?#"));
  std::string decoded;
  for (size_t i = 0; i < target.size(); ++i) {
    char c = target[i];
    if (c == '%') {
      if (i + 2 >= target.size() || !std::isxdigit(static_cast<unsigned char>(target[i + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(target[i + 2])))
        return PathVerdict::Malformed;
      c = static_cast<char>(std::stoi(std::string(target.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    }
    if (c == '\0') return PathVerdict::Malformed;
    decoded += c;
  }
  relative.clear();
  size_t start = 0;
  while (start <= decoded.size()) {
    size_t end = decoded.find('/', start);
    if (end == std::string::npos) end = decoded.size();
    const std::string_view part(decoded.data() + start, end - start);
    if (part == "..") return PathVerdict::Escapes;
    if (!part.empty() && part != ".") {
      if (!relative.empty()) relative += '/';
      relative += part;
    }
    start = end + 1;
  }
  return PathVerdict::Ok;
}

const char* StatusText(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 202: return "Accepted";
    case 405: return "Method Not Allowed";
    case 413: return "Content Too Large";
    case 429: return "Too Many Requests";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Internal Server Error";
  }
}

const char* ContentType(const std::string& path) {
  const std::string ext = fs::path(path).extension().string();
  if (ext == ".txt" || ext == ".dis" || ext == ".lua") return "text/plain; charset=utf-8";
  if (ext == ".json") return "application/json";
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".zip") return "application/zip";
  return "application/octet-stream";
}

// A single "bytes=" range against a file of `size` bytes. Returns false when
// the range cannot be satisfied; leaves `has_range` false when the header is
// absent or is not a single well-formed range (the whole file is sent then).
bool ParseRange(const std::string& header, int64_t size, bool& has_range, int64_t& first, int64_t& last) {
  has_range = false;
  // The range unit is case-insensitive (RFC 9110).
  if (header.size() < 6 || !EqualsNoCase(std::string_view(header).substr(0, 6), "bytes=")) return true;
  const std::string spec = header.substr(6);
  if (spec.find(',') != std::string::npos) return true;
  const size_t dash = spec.find('-');
  if (dash == std::string::npos) return true;
  const std::string a(Trim(spec.substr(0, dash))), b(Trim(spec.substr(dash + 1)));
  // Digits past what 64 bits hold are still a position, beyond any file.
  auto number = [](const std::string& s, int64_t& out) {
    if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    const size_t digits = s.size() - std::min(s.find_first_not_of('0'), s.size());
    out = digits > 18 ? INT64_MAX : std::stoll(s);
    return true;
  };
  int64_t x = 0, y = 0;
  if (a.empty()) {  // suffix: the last y bytes
    if (!number(b, y)) return true;
    has_range = true;
    if (y == 0 || size == 0) return false;
    first = std::max<int64_t>(0, size - y);
    last = size - 1;
    return true;
  }
  if (!number(a, x)) return true;
  if (!b.empty() && (!number(b, y) || y < x)) return true;
  has_range = true;
  if (x >= size) return false;
  first = x;
  last = b.empty() ? size - 1 : std::min(y, size - 1);
  return true;
}

std::string HttpDate(time_t t) {
  tm parts{};
  ::gmtime_r(&t, &parts);
  static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[parts.tm_wday], parts.tm_mday,
                kMonths[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return buf;
}

// An IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT"), or none. Every field is
// checked against its range before any arithmetic: a date that is not one
// is treated as never sent (RFC 9110), so it can never make a 304.
std::optional<time_t> ParseHttpDate(std::string_view text) {
  static constexpr std::string_view kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  static constexpr std::string_view kLayout = "Www, DD Mmm YYYY HH:MM:SS GMT";
  if (text.size() != kLayout.size()) return std::nullopt;
  for (size_t i : {3, 4, 7, 11, 16, 19, 22, 25})
    if (text[i] != kLayout[i]) return std::nullopt;
  if (text.substr(26) != "GMT") return std::nullopt;
  const auto number = [&](size_t at, size_t digits, int low, int high) -> std::optional<int> {
    int n = 0;
    for (size_t i = at; i < at + digits; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      n = n * 10 + (text[i] - '0');
    }
    if (n < low || n > high) return std::nullopt;
    return n;
  };
  const auto name = [&](size_t at, const auto& names) -> int {
    for (size_t i = 0; i < std::size(names); ++i)
      if (text.substr(at, 3) == names[i]) return static_cast<int>(i);
    return -1;
  };
  const int month = name(8, kMonths);
  const auto year = number(12, 4, 0, 9999), day = number(5, 2, 1, 31);
  const auto hour = number(17, 2, 0, 23), minute = number(20, 2, 0, 59), second = number(23, 2, 0, 60);
  if (name(0, kDays) < 0 || month < 0 || !year || !day || !hour || !minute || !second) return std::nullopt;
  const bool leap = *year % 4 == 0 && (*year % 100 != 0 || *year % 400 == 0);
  static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (*day > kMonthDays[month] + (month == 1 && leap ? 1 : 0)) return std::nullopt;
  tm parts{};
  parts.tm_year = *year - 1900;
  parts.tm_mon = month;
  parts.tm_mday = *day;
  parts.tm_hour = *hour;
  parts.tm_min = *minute;
  parts.tm_sec = *second;
  return ::timegm(&parts);
}

// Whether an If-None-Match list names `etag` (weak comparison) or is "*".
bool MatchesAnyTag(std::string_view list, std::string_view etag) {
  if (Trim(list) == "*") return true;
  const std::string_view opaque = etag.substr(etag.starts_with("W/") ? 2 : 0);
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view tag = Trim(list.substr(start, end - start));
    if (tag.starts_with("W/")) tag.remove_prefix(2);
    if (tag == opaque) return true;
    start = end + 1;
  }
  return false;
}

// False when the peer is gone or took nothing for the send time-out; then
// `*stuck` tells the caller to drop the connection with what it still holds.
bool SendAll(int fd, const char* data, size_t size, bool* stuck = nullptr) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && stuck) *stuck = true;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool ContentServer::InsideRoot(const std::string& path) const {
  if (path == canonical_root_) return true;
  // The root "/" holds everything; any other root is a prefix ending at a "/".
  const std::string prefix = canonical_root_.back() == '/' ? canonical_root_ : canonical_root_ + "/";
  return path.compare(0, prefix.size(), prefix) == 0;
}

std::string ContentServer::OpenedPath(int fd) {
  char buf[PATH_MAX + 1];
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(proc.c_str(), buf, PATH_MAX);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

struct ContentServer::Connection {
  int fd = -1;
  std::string peer;  // the sender's address, for the report rate bound
  std::thread thread;
  std::atomic<bool> finished{false};
};

// One link's worth of bytes a second, shared by every connection: each slice
// of a body waits for the moment the link would have carried it. Time the
// link stood idle is not saved up, as a real link cannot send in the past;
// a sender woken a little late (a busy machine) catches up, or every late
// wake-up would slow the link below its rate.
class ContentServer::Pacer {
 public:
  using Clock = std::chrono::steady_clock;
  explicit Pacer(uint64_t rate) : rate_(rate) {}
  // Small slices keep the pace even; each is at most a fiftieth of a second.
  size_t Slice() const { return static_cast<size_t>(std::clamp<uint64_t>(rate_ / 50, 1024, 16384)); }
  // When `bytes` more have crossed the link.
  Clock::time_point Reserve(size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = Clock::now();
    if (next_ < now - std::chrono::milliseconds(20)) next_ = now;  // idle
    next_ += std::chrono::nanoseconds(static_cast<int64_t>(static_cast<double>(bytes) * 1e9 / static_cast<double>(rate_)));
    return next_;
  }

 private:
  const uint64_t rate_;
  std::mutex mutex_;
  Clock::time_point next_{};
};

ContentServer::ContentServer(Options options) : options_(std::move(options)) {
  if (options_.rate > 0) pacer_ = std::make_unique<Pacer>(options_.rate);
}

ContentServer::~ContentServer() { Stop(); }

std::string ContentServer::BaseUrl() const {
  return "http://" + options_.bind + ":" + std::to_string(port_);
}

Status ContentServer::Start() {
  auto fail = [&](std::string text) {
    if (listen_fd_ >= 0) ::close(listen_fd_);
    listen_fd_ = -1;
    return Status::Fail(std::move(text));
  };
  std::error_code ec;
  canonical_root_ = fs::canonical(options_.root, ec).string();
  if (ec || !fs::is_directory(canonical_root_)) return fail("not a folder: " + options_.root);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(options_.port);
  if (::inet_pton(AF_INET, options_.bind.c_str(), &addr.sin_addr) != 1)
    return fail("not an IPv4 address: " + options_.bind);
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return fail(std::string("socket: ") + std::strerror(errno));
  const int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    return fail("cannot bind " + options_.bind + ":" + std::to_string(options_.port) + ": " + std::strerror(errno));
  if (::listen(listen_fd_, 64) != 0) return fail(std::string("listen: ") + std::strerror(errno));
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  if (::pipe2(wake_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
  stopping_ = false;
  accept_thread_ = std::thread([this] { AcceptLoop(); });
  return {};
}

void ContentServer::Stop() {
  if (!accept_thread_.joinable()) return;
  stopping_ = true;
  const char byte = 1;
  (void)!::write(wake_pipe_[1], &byte, 1);
  accept_thread_.join();
  std::vector<std::shared_ptr<Connection>> connections;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connections.swap(connections_);
  }
  for (auto& c : connections) ::shutdown(c->fd, SHUT_RDWR);
  for (auto& c : connections) {
    if (c->thread.joinable()) c->thread.join();
    ::close(c->fd);
  }
  ::close(listen_fd_);
  ::close(wake_pipe_[0]);
  ::close(wake_pipe_[1]);
  listen_fd_ = wake_pipe_[0] = wake_pipe_[1] = -1;
}

void ContentServer::Reap() {
  std::lock_guard<std::mutex> lock(mutex_);
  auto done = std::stable_partition(connections_.begin(), connections_.end(),
                                    [](const auto& c) { return !c->finished.load(); });
  for (auto it = done; it != connections_.end(); ++it) {
    (*it)->thread.join();
    ::close((*it)->fd);
  }
  connections_.erase(done, connections_.end());
}

void ContentServer::AcceptLoop() {
  while (!stopping_) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, 1000) < 0 && errno != EINTR) break;
    if (fds[1].revents & POLLIN) {  // a connection ended (or Stop): drain the wake-ups
      char drain[64];
      (void)!::read(wake_pipe_[0], drain, sizeof drain);
    }
    Reap();
    if (stopping_ || !(fds[0].revents & POLLIN)) continue;
    sockaddr_in peer{};
    socklen_t peer_len = sizeof peer;
    const int fd = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &peer_len, SOCK_CLOEXEC);
    if (fd < 0) continue;
    char peer_text[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &peer.sin_addr, peer_text, sizeof peer_text);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard<std::mutex> lock(mutex_);
    if (static_cast<int>(connections_.size()) >= options_.max_connections) {
      static const char kBusy[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      SendAll(fd, kBusy, sizeof kBusy - 1);
      ::close(fd);
      continue;
    }
    auto c = std::make_shared<Connection>();
    c->fd = fd;
    c->peer = peer_text;
    c->thread = std::thread([this, c] { Serve(c); });
    connections_.push_back(std::move(c));
  }
}

// One connection's requests, answered one after another on its own thread.
// Each step answers what it can and says whether the connection goes on.
class ContentServer::Session {
 public:
  Session(ContentServer& server, Connection& connection)
      : server_(server), connection_(connection), fd_(connection.fd), chunk_(kBlock) {}

  void Run() {
    // Sends that make no progress for this long fail: a client that does not
    // read its answer gives its connection up.
    const int timeout_ms = server_.options_.send_timeout_ms;
    const timeval send_timeout{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout);
    while (!server_.stopping_) {
      std::string body;
      const auto req = ReadRequest(body);
      if (!req || !Answer(*req, body)) break;
    }
    Close();
  }

 private:
  using Clock = std::chrono::steady_clock;

  // Closes a file on every way out of a step.
  struct OpenFile {
    int fd;
    ~OpenFile() {
      if (fd >= 0) ::close(fd);
    }
  };

  Clock::time_point HeadDeadline() const {
    return Clock::now() + std::chrono::milliseconds(server_.options_.header_timeout_ms);
  }

  // Reads until `done()`; false on close, on idle time-out, or past `deadline`.
  template <class Done>
  bool Fill(Done done, Clock::time_point deadline) {
    while (!done()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, kIdleMillis))) <= 0 || server_.stopping_)
        return false;
      const ssize_t n = ::recv(fd_, chunk_.data(), chunk_.size(), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      buffer_.append(chunk_.data(), static_cast<size_t>(n));
    }
    return true;
  }

  // The next request, its body in `body`; none when the connection ends (a
  // request it could not take has had its answer).
  std::optional<Request> ReadRequest(std::string& body) {
    size_t end = std::string::npos;
    // Waiting for a request may take the idle time; once its first byte is
    // here, the whole head has `header_timeout_ms`.
    if (buffer_.empty() &&
        !Fill([&] { return !buffer_.empty(); }, Clock::now() + std::chrono::milliseconds(kIdleMillis)))
      return std::nullopt;
    const auto head_done = [&] {
      end = buffer_.find("\r\n\r\n");
      return end != std::string::npos || buffer_.size() > kMaxHeader;
    };
    if (!Fill(head_done, HeadDeadline())) return std::nullopt;
    // The limit holds however the head arrived, in one read or many.
    if (end == std::string::npos || end + 4 > kMaxHeader) {
      Error(nullptr, 431, false);
      return std::nullopt;
    }
    auto req = ParseRequest(std::string_view(buffer_).substr(0, end));
    buffer_.erase(0, end + 4);
    if (!req) {
      Error(nullptr, 400, false);
      return std::nullopt;
    }
    // Bodies are read whole (bounded) so the next request parses; only the
    // report endpoint looks at one.
    if (req->body_length > 0) {
      if (req->body_length > 1 << 20) {
        Error(&*req, req->target == "/_reports" ? 413 : 400, false);
        return std::nullopt;
      }
      const size_t length = static_cast<size_t>(req->body_length);
      if (!Fill([&] { return buffer_.size() >= length; }, HeadDeadline())) return std::nullopt;
      body = buffer_.substr(0, length);
      buffer_.erase(0, length);
    }
    return req;
  }

  bool Answer(const Request& req, const std::string& body) {
    if (server_.options_.reports && (req.target == "/_reports" || req.target == "/_releases"))
      return AnswerReports(req, body);
    if (req.method != "GET" && req.method != "HEAD") return Error(&req, 405, req.keep_alive) && req.keep_alive;
    return AnswerFile(req);
  }

  // POST "/_reports" takes a client's report; GET "/_releases" is the dashboard.
  bool AnswerReports(const Request& req, const std::string& body) {
    const bool keep = req.keep_alive;
    const bool post = req.target == "/_reports";
    if (req.method != (post ? "POST" : "GET") && !(!post && req.method == "HEAD")) return Error(&req, 405, keep) && keep;
    int status = 200;
    std::string answer, type = "text/html; charset=utf-8";
    if (post) {
      status = server_.options_.reports->Submit(body, connection_.peer);
      answer = std::to_string(status) + " " + StatusText(status) + "\n";
      type = "text/plain";
    } else {
      auto releases = server_.options_.reports->Summary();
      ApplyTreeState(server_.canonical_root_, releases);
      answer = ReleasesPage(releases);
    }
    const bool ok = Respond(&req, status, "Content-Type: " + type + "\r\nCache-Control: no-store\r\n",
                            static_cast<int64_t>(answer.size()), keep) &&
                    (req.method == "HEAD" || SendAll(fd_, answer.data(), answer.size()));
    return ok && keep;
  }

  // A file of the folder, found by its path and checked on the opened file.
  bool AnswerFile(const Request& req) {
    const bool keep = req.keep_alive;
    std::string relative;
    const PathVerdict verdict = DecodePath(req.target, relative);
    if (verdict != PathVerdict::Ok) return Error(&req, verdict == PathVerdict::Escapes ? 403 : 400, keep) && keep;
    std::error_code ec;
    const std::string path = fs::weakly_canonical(fs::path(server_.canonical_root_) / relative, ec).string();
    if (ec || !server_.InsideRoot(path)) return Error(&req, 403, keep) && keep;
    const OpenFile file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    // A link swapped in between the check above and the open would be
    // followed by any folder on the way: what matters is the file opened.
    if (file.fd >= 0 && !server_.InsideRoot(OpenedPath(file.fd))) return Error(&req, 403, keep) && keep;
    struct stat st{};
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return Error(&req, 404, keep) && keep;
    return SendFile(req, file.fd, st, path);
  }

  // The validators decide between 304, 416, 206 and 200.
  bool SendFile(const Request& req, int file, const struct stat& st, const std::string& path) {
    const bool keep = req.keep_alive;
    const int64_t size = st.st_size;
    char tag[64];
    std::snprintf(tag, sizeof tag, "\"%llx-%llx\"", static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(st.st_mtim.tv_sec) * 1000000000ull +
                      static_cast<unsigned long long>(st.st_mtim.tv_nsec));
    const std::string etag = tag;
    const std::string modified = HttpDate(st.st_mtim.tv_sec);
    std::string extra = std::string("Content-Type: ") + ContentType(path) +
                        "\r\nAccept-Ranges: bytes\r\nETag: " + etag + "\r\nLast-Modified: " + modified + "\r\n";
    // If-None-Match decides alone when present; If-Modified-Since otherwise.
    bool not_modified = false;
    if (!req.if_none_match.empty()) {
      not_modified = MatchesAnyTag(req.if_none_match, etag);
    } else if (!req.if_modified_since.empty()) {
      const auto since = ParseHttpDate(req.if_modified_since);
      not_modified = since && st.st_mtim.tv_sec <= *since;
    }
    if (not_modified) return Respond(&req, 304, extra, -1, keep) && keep;
    // A range asked "only if unchanged" is honoured only when the validator
    // is ours exactly; otherwise the client gets the whole, current file.
    std::string range = req.range;
    if (!req.if_range.empty() && req.if_range != etag && req.if_range != modified) range.clear();
    bool has_range = false;
    int64_t first = 0, last = size - 1;
    if (!ParseRange(range, size, has_range, first, last))
      return Respond(&req, 416, extra + "Content-Range: bytes */" + std::to_string(size) + "\r\n", 0, keep) && keep;
    const int64_t length = has_range ? last - first + 1 : size;
    if (has_range)
      extra += "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
               std::to_string(size) + "\r\n";
    if (!Respond(&req, has_range ? 206 : 200, extra, length, keep)) return false;
    return (req.method != "GET" || SendBody(file, has_range ? first : 0, length)) && keep;
  }

  bool SendBody(int file, int64_t offset, int64_t left) {
    while (left > 0) {
      const ssize_t n = ::pread(file, chunk_.data(), static_cast<size_t>(std::min<int64_t>(left, kBlock)), offset);
      if (n <= 0) return false;  // the file shrank under us: the client sees a short body
      if (!Paced(chunk_.data(), static_cast<size_t>(n))) return false;
      offset += n;
      left -= n;
    }
    return true;
  }

  bool Paced(const char* data, size_t size) {
    Pacer* pacer = server_.pacer_.get();
    if (!pacer) return SendAll(fd_, data, size, &stuck_);
    for (size_t done = 0; done < size;) {
      const size_t n = std::min(pacer->Slice(), size - done);
      const auto at = pacer->Reserve(n);
      // In short naps, so that Stop is not kept waiting by a long queue.
      while (Pacer::Clock::now() < at) {
        if (server_.stopping_) return false;
        std::this_thread::sleep_until(std::min(at, Pacer::Clock::now() + std::chrono::milliseconds(50)));
      }
      if (!SendAll(fd_, data + done, n, &stuck_)) return false;
      done += n;
    }
    return true;
  }

  bool Respond(const Request* req, int status, const std::string& extra, int64_t length, bool keep_alive) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) + "\r\n" + extra +
                       (length >= 0 ? "Content-Length: " + std::to_string(length) + "\r\n" : std::string()) +
                       "Connection: " + (keep_alive ? "keep-alive" : "close") + "\r\n\r\n";
    if (server_.options_.log_requests)
      Log::Info("serve: " + (req ? req->method + " " + req->target : std::string("-")) + " " +
                std::to_string(status) + " " + std::to_string(length));
    return SendAll(fd_, head.data(), head.size());
  }

  bool Error(const Request* req, int status, bool keep_alive) {
    const std::string body = std::to_string(status) + " " + StatusText(status) + "\n";
    const bool head_only = req && req->method == "HEAD";
    if (!Respond(req, status, status == 405 ? "Allow: GET, HEAD\r\n" : "", static_cast<int64_t>(body.size()),
                 keep_alive))
      return false;
    return head_only || SendAll(fd_, body.data(), body.size());
  }

  void Close() {
    if (stuck_) {
      // A client that reads nothing would otherwise keep megabytes queued in
      // the kernel until it did: reset the connection instead.
      const linger abort{1, 0};
      ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    } else {
      ::shutdown(fd_, SHUT_RDWR);
    }
    connection_.finished = true;
    // Its descriptor is closed by the accept loop (so that Stop never shuts
    // down a number reused meanwhile): wake it now rather than at its next poll.
    const char byte = 0;
    (void)!::write(server_.wake_pipe_[1], &byte, 1);
  }

  ContentServer& server_;
  Connection& connection_;
  const int fd_;
  std::string buffer_;
  std::vector<char> chunk_;
  bool stuck_ = false;
};

void ContentServer::Serve(std::shared_ptr<Connection> connection) { Session(*this, *connection).Run(); }

}  // namespace corvid::HotUpdate
