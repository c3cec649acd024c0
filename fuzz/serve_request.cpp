// The request side of `corvid serve`: any bytes sent on a connection (the
// request line, headers, byte ranges, dates, validators, percent escapes in
// the path, report posts) get answers or a closed connection, never a crash
// or a file from outside the folder. The server runs in this process on
// loopback; each input is one connection that the client then half-closes,
// and the answer is read to its end before the next input.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "devtools/content_server.h"
#include "devtools/release_reports.h"
#include "fuzz_support.h"
#include "loopback_only.h"

using namespace corvid;
using namespace corvid::HotUpdate;

namespace {

struct Served {
  std::unique_ptr<ReleaseReports> reports;
  std::unique_ptr<ContentServer> server;
  std::string secret = "SECRET-OUTSIDE-THE-ROOT";
};

Served& Server() {
  static Served s = [] {
    Served out;
    const std::string root = fuzz::ScratchDir() + "/root";
    std::filesystem::create_directories(root + "/android/1.0.1");
    fuzz::WriteBytes(root + "/version.txt", "1.0.0\n1.0.1\n");
    fuzz::WriteBytes(root + "/android/1.0.1/patch.zip", std::string(3000, 'z'));
    fuzz::WriteBytes(root + "/a b%.json", "{\"k\": 1}");
    fuzz::WriteBytes(fuzz::ScratchDir() + "/secret.txt", out.secret);
    std::filesystem::create_symlink(fuzz::ScratchDir() + "/secret.txt", root + "/link.txt");
    ReleaseReports::Options r;
    r.path = fuzz::ScratchDir() + "/reports.sqlite";
    r.posts_a_second = 1e9;
    r.burst = 1e9;
    out.reports = ReleaseReports::Open(r);
    ContentServer::Options o;
    o.root = root;
    o.log_requests = false;
    o.header_timeout_ms = 2000;
    o.send_timeout_ms = 2000;
    o.reports = out.reports.get();
    out.server = std::make_unique<ContentServer>(o);
    if (!out.server->Start()) std::abort();
    return out;
  }();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Served& s = Server();
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) std::abort();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(s.server->Port());
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // libFuzzer's -timeout watchdog is a signal once a second: every call here
  // may come back with EINTR and is then simply made again (a connect goes on
  // by itself and is waited for).
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINTR) std::abort();
    pollfd p{fd, POLLOUT, 0};
    while (::poll(&p, 1, 10000) < 0 && errno == EINTR) {
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) std::abort();
  }
  // The server may answer and close before it has read everything: a send
  // that fails then is no fault.
  size_t sent = 0;
  while (sent < size) {
    const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
  std::string answer;
  char buf[16384];
  // Well past the server's own time-outs: a connection it never ends is a hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) std::abort();
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) std::abort();
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  // A file outside the folder must never be sent, whatever the path says.
  if (answer.find(s.secret) != std::string::npos) std::abort();
  return 0;
}
