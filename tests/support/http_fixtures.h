#pragma once
// HTTP peers of the hot-update tests, all on 127.0.0.1:
//  - NginxServer: Debian's nginx on a free port with a static root and an
//    access log of "METHOD URI STATUS RANGE" lines, written into a temporary
//    prefix, started in the foreground and stopped by the destructor;
//  - FaultServer: a tiny server of our own that misbehaves on purpose;
//  - ClosedPort: a port nothing listens on.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace corvid::test {

inline uint16_t FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// A connected socket to 127.0.0.1:port, or -1.
inline int ConnectLoopback(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

inline bool PortAccepts(uint16_t port) {
  const int fd = ConnectLoopback(port);
  if (fd >= 0) ::close(fd);
  return fd >= 0;
}

// Sends `request` (a whole HTTP request, "Connection: close") to 127.0.0.1:port
// and returns everything the server answered until it closed ("" when nothing
// listens).
inline std::string RawExchange(uint16_t port, const std::string& request) {
  const int fd = ConnectLoopback(port);
  if (fd < 0) return {};
  (void)!::write(fd, request.data(), request.size());
  std::string answer;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) answer.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return answer;
}

// A certificate and its key (PEM files) for an nginx that speaks TLS.
struct NginxTls {
  std::string certificate;
  std::string key;
};

class NginxServer {
 public:
  // With `tls`, nginx answers HTTPS only (Url() says https); Requests() then
  // is not available, since its log sync speaks plain HTTP.
  explicit NginxServer(NginxTls tls = {}) : tls_(std::move(tls)) {
    std::filesystem::create_directories(Root());
    std::filesystem::create_directories(dir_.File("tmp"));
    // Workers may run as another user: the prefix must be readable.
    for (const auto& p : {dir_.Path(), Root(), dir_.File("tmp")})
      std::filesystem::permissions(p, std::filesystem::perms::all, std::filesystem::perm_options::replace);
    for (int attempt = 0; attempt < 5 && !running_; ++attempt) {
      port_ = FreePort();
      WriteConfig();
      std::filesystem::remove(dir_.File("nginx.pid"));
      pid_ = ::fork();
      if (pid_ == 0) {
        // nginx ends with the test even when the test is killed, and holds none of its pipes.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int null_fd = ::open("/dev/null", O_RDWR);
        ::dup2(null_fd, 0);
        ::dup2(null_fd, 1);
        ::dup2(null_fd, 2);
        ::execl("/usr/sbin/nginx", "nginx", "-p", dir_.Path().c_str(), "-c", conf_.c_str(), "-g",
                "daemon off;", static_cast<char*>(nullptr));
        ::_exit(127);
      }
      for (int i = 0; i < 200 && !running_; ++i) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = -1;
          break;  // failed to start (port taken?): try another port
        }
        // nginx writes its pid file once it holds its port: the port
        // accepting before that may be another test's server, which took it
        // between FreePort and nginx's bind.
        if (std::filesystem::exists(dir_.File("nginx.pid")) && PortAccepts(port_)) running_ = true;
        else std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  }
  ~NginxServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  bool Running() const { return running_; }
  std::string Root() const { return dir_.File("www"); }
  std::string Url(const std::string& path) const {
    std::string url = tls_.certificate.empty() ? "http" : "https";
    url += "://127.0.0.1:";
    url += std::to_string(port_);
    url += '/';
    return url + path;
  }
  std::string ErrorLog() const { return ReadText(dir_.File("error.log")); }
  // Access log lines "METHOD URI STATUS RANGE" ("-" for no range) for `uri`.
  // nginx writes a request's line only after its response went out, so a
  // client that has its answer may still be ahead of the log: one more
  // request is made and waited for first, and the single worker has logged
  // everything answered before it.
  std::vector<std::string> Requests(const std::string& uri) const {
    SyncLog();
    std::vector<std::string> out;
    std::istringstream in(ReadText(dir_.File("access.log")));
    for (std::string line; std::getline(in, line);)
      if (line.find(" /" + uri + " ") != std::string::npos) out.push_back(line);
    return out;
  }

 private:
  static constexpr const char* kSyncLine = "HEAD /.log-sync 204";

  size_t SyncLines() const {
    std::istringstream in(ReadText(dir_.File("access.log")));
    size_t n = 0;
    for (std::string line; std::getline(in, line);) n += line.rfind(kSyncLine, 0) == 0;
    return n;
  }

  void SyncLog() const {
    if (!running_) return;
    const size_t before = SyncLines();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port_);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      static const char kRequest[] = "HEAD /.log-sync HTTP/1.0\r\n\r\n";
      if (::send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) > 0) {
        char buf[512];
        while (::recv(fd, buf, sizeof buf, 0) > 0) {
        }
      }
    }
    ::close(fd);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (SyncLines() == before && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  void WriteConfig() {
    conf_ = dir_.File("nginx.conf");
    const std::string p = dir_.Path();
    std::ofstream out(conf_);
    if (::geteuid() == 0) out << "user root root;\n";
    out << "worker_processes 1;\n"
        << "pid " << p << "/nginx.pid;\n"
        << "error_log " << p << "/error.log warn;\n"
        << "events { worker_connections 64; }\n"
        << "http {\n"
        << "  log_format t '$request_method $uri $status $http_range';\n"
        << "  access_log " << p << "/access.log t;\n"
        << "  client_body_temp_path " << p << "/tmp/body;\n"
        << "  proxy_temp_path " << p << "/tmp/proxy;\n"
        << "  fastcgi_temp_path " << p << "/tmp/fastcgi;\n"
        << "  uwsgi_temp_path " << p << "/tmp/uwsgi;\n"
        << "  scgi_temp_path " << p << "/tmp/scgi;\n"
        << "  sendfile on;\n"
        << "  server { listen 127.0.0.1:" << port_ << (tls_.certificate.empty() ? "" : " ssl") << "; root " << Root()
        << ";\n";
    if (!tls_.certificate.empty())
      out << "    ssl_certificate " << tls_.certificate << "; ssl_certificate_key " << tls_.key << ";\n";
    out
        // The cache rules that README's "Going live" gives a studio's server.
        << "    include " << CORVID_SOURCE_DIR << "/examples/nginx/corvid-content.conf;\n"
        << "    location = /.log-sync { return 204; }\n"
        // A slow server for the checksums alone: /slow-checksums/X is X, with
        // the MD5 file of every patch trickling out at a byte a second.
        << "    location ~ ^/slow-checksums/(.+/patch/.+\\.txt)$ { alias " << Root() << "/$1; limit_rate 1; }\n"
        << "    location /slow-checksums/ { alias " << Root() << "/; } }\n"
        << "}\n";
  }

  NginxTls tls_;
  TempDir dir_;
  std::string conf_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
  bool running_ = false;
};

// Serves one resource, `body`, at any path, misbehaving as asked.
class FaultServer {
 public:
  enum class Mode {
    CloseHalfway,     // GET: full length announced, half the body sent, connection closed
    IgnoreRange,      // GET: always 200 with the whole body
    WrongRange,       // GET with a range: 206 with the whole body as "bytes 0-"
    HeadError,        // HEAD: 500
    NeverAnswers,     // nothing is ever answered
    GetNeverAnswers,  // HEAD answers, GET never does
    GetError,         // HEAD answers, GET 404
    Honest,           // a correct server (ranges included)
    Paced,            // GET: the first half of the body, the rest only after Release()
    Trickle,          // GET: full length announced, then one byte every trickle_ms
    Endless,          // GET: 200 without a length, then bytes without end
  };
  // The pause between the bytes of a Trickle answer.
  int trickle_ms = 1000;

  FaultServer(Mode mode, std::string body) : mode_(mode), body_(std::move(body)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 16);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Loop(); });
  }
  ~FaultServer() {
    stop_ = true;
    thread_.join();
    for (int c : held_) ::close(c);  // the thread has ended: no lock needed
    ::close(fd_);
  }

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/file.bin"; }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The next `n` GET requests, on any path, get 503 before the mode applies.
  void FailGets(int n) { fail_gets_ = n; }
  // `path` ("/a/b.zip") is served correctly with `body`, whatever the mode.
  void Route(const std::string& path, std::string body) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_.emplace_back(path, std::move(body));
  }
  // `path` is answered 404, whatever the mode.
  void Missing(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    missing_.push_back(path);
  }
  // Request lines received, "METHOD RANGE" ("-" for none).
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

  // Lets a Paced answer send the rest of its body.
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    released_cv_.notify_all();
  }

  // Whether the client closed every connection held silent within `limit`
  // (it is waited for, not slept: the answer comes as soon as they close).
  bool HeldConnectionsClosedWithin(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<int> fds;
    while (fds.empty()) {  // the server thread may still be recording the connection
      if (std::chrono::steady_clock::now() >= deadline) return false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        fds = held_;
      }
      if (fds.empty()) std::this_thread::yield();
    }
    for (int c : fds) {
      for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{c, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char b[256];
        const ssize_t n = ::recv(c, b, sizeof b, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;  // closed by the client
      }
    }
    return true;
  }

 private:
  void Loop() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      Serve(c);
    }
  }

  void Serve(int c) {
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd p{c, POLLIN, 0};
      if (stop_ || ::poll(&p, 1, 50) < 0) break;
      if (!(p.revents & POLLIN)) continue;
      const ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<size_t>(n));
    }
    const bool head = request.rfind("HEAD", 0) == 0;
    std::string range = "-";
    if (auto at = request.find("Range: bytes="); at != std::string::npos)
      range = request.substr(at + 13, request.find("\r\n", at) - at - 13);
    const size_t path_at = request.find(' ') + 1;
    const std::string path = request.substr(path_at, request.find(' ', path_at) - path_at);
    Mode mode = mode_;
    std::string body = body_;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(std::string(head ? "HEAD " : "GET ") + range);
      for (const auto& [route, content] : routes_)
        if (route == path) {
          mode = Mode::Honest;
          body = content;
        }
      for (const auto& gone : missing_)
        if (gone == path) mode = Mode::GetError;
    }
    if (!head && fail_gets_.fetch_sub(1) > 0) {
      static const char kBusy[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      ::send(c, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL);
      ::close(c);
      return;
    }
    Answer(c, head, range, mode, body);
  }

  static void SendAll(int c, const std::string& reply) {
    size_t sent = 0;
    while (sent < reply.size()) {
      const ssize_t n = ::send(c, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
  }

  void Answer(int c, bool head, const std::string& range, Mode mode, const std::string& body) {
    if (mode == Mode::NeverAnswers || (mode == Mode::GetNeverAnswers && !head)) {
      std::lock_guard<std::mutex> lock(mutex_);
      held_.push_back(c);  // kept open, silent, until the server ends
      return;
    }
    const std::string length = std::to_string(body.size());
    std::string reply;
    if (head) {
      reply = mode == Mode::HeadError
                  ? "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                  : "HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\nConnection: close\r\n\r\n";
    } else if (mode == Mode::GetError) {
      reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    } else if (mode == Mode::WrongRange && range != "-") {
      reply = "HTTP/1.1 206 Partial Content\r\nContent-Length: " + length + "\r\nContent-Range: bytes 0-" +
              std::to_string(body.size() - 1) + "/" + length + "\r\nConnection: close\r\n\r\n" + body;
    } else if (mode == Mode::Honest && range != "-") {
      const size_t from = std::stoul(range.substr(0, range.find('-')));
      reply = "HTTP/1.1 206 Partial Content\r\nContent-Length: " + std::to_string(body.size() - from) +
              "\r\nContent-Range: bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) +
              "/" + length + "\r\nConnection: close\r\n\r\n" + body.substr(from);
    } else if (mode == Mode::Trickle || mode == Mode::Endless) {
      Stream(c, mode, body);
      return;
    } else if (mode == Mode::Paced) {
      SendAll(c, "HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\nConnection: close\r\n\r\n" +
                     body.substr(0, body.size() / 2));
      std::unique_lock<std::mutex> lock(mutex_);
      released_cv_.wait_for(lock, std::chrono::seconds(10), [&] { return released_ || stop_.load(); });
      reply = body.substr(body.size() / 2);
    } else {
      reply = "HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\nConnection: close\r\n\r\n";
      reply += mode == Mode::CloseHalfway ? body.substr(0, body.size() / 2) : body;
    }
    SendAll(c, reply);
    ::shutdown(c, SHUT_WR);
    ::close(c);
  }

  // Sends until the client goes away or the server ends; waits are polls,
  // so that an ending server never hangs in a send.
  void Stream(int c, Mode mode, const std::string& body) {
    const bool endless = mode == Mode::Endless;
    SendAll(c, endless ? std::string("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")
                       : "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\nConnection: close\r\n\r\n");
    const std::string block(64 << 10, 'x');
    for (size_t sent = 0; !stop_ && (endless || sent < body.size());) {
      if (endless) {
        pollfd p{c, POLLOUT, 0};
        if (::poll(&p, 1, 50) < 0 || (p.revents & (POLLERR | POLLHUP))) break;
        if ((p.revents & POLLOUT) && ::send(c, block.data(), block.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
            errno != EAGAIN)
          break;
        continue;
      }
      // Until the next byte is due, watch for the client closing.
      const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(trickle_ms);
      bool gone = false;
      while (!stop_ && !gone && std::chrono::steady_clock::now() < due) {
        pollfd p{c, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
          char b[256];
          gone = ::recv(c, b, sizeof b, MSG_DONTWAIT) <= 0;
        }
      }
      if (gone || stop_ || ::send(c, body.data() + sent, 1, MSG_NOSIGNAL) != 1) break;
      ++sent;
    }
    ::close(c);
  }

  Mode mode_;
  std::string body_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<int> held_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
  bool released_ = false;
  std::condition_variable released_cv_;
  std::vector<std::pair<std::string, std::string>> routes_;
  std::vector<std::string> missing_;
  std::atomic<int> fail_gets_{0};
};

// A loopback port with nothing listening (connections are refused).
inline std::string ClosedPortUrl(const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(FreePort()) + "/" + path;
}

}  // namespace corvid::test
