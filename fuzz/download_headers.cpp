// The downloader's handling of what a server answers (status lines, lengths,
// Content-Range, short and long bodies, broken headers): a download ends,
// within its time-outs, with exactly one completion call. A small server on loopback in this process answers both of the
// downloader's requests (HEAD, then GET) with the input's bytes, then closes.
// The first byte picks whether a partial local file is there to resume.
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
#include <mutex>
#include <string>
#include <thread>

#include "fuzz_support.h"
#include "loopback_only.h"
#include "hotupdate/http_download.h"
#include "platform/core/engine_loop.h"
#include "platform/core/routine.h"

using namespace corvid;

namespace {

class RawServer {
 public:
  RawServer() {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_, 16) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      std::abort();
    port_ = ntohs(addr.sin_port);
    std::thread([this] { Loop(); }).detach();  // lives as long as the process
  }
  uint16_t Port() const { return port_; }
  void SetAnswer(std::string answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }

 private:
  void Loop() {
    for (;;) {
      const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::string head;
      char buf[4096];
      // libFuzzer's -timeout watchdog is a signal once a second: EINTR is retried.
      while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 2000);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        head.append(buf, static_cast<size_t>(n));
      }
      std::string answer;
      {
        std::lock_guard lock(mutex_);
        answer = answer_;
      }
      size_t sent = 0;
      while (sent < answer.size()) {
        const ssize_t n = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      ::close(fd);
    }
  }
  int listen_ = -1;
  uint16_t port_ = 0;
  std::mutex mutex_;
  std::string answer_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static RawServer server;
  static const std::string path = fuzz::ScratchDir() + "/download.bin";
  const bool resume = data[0] & 1;
  server.SetAnswer(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  std::filesystem::remove(path);
  if (resume) fuzz::WriteBytes(path, std::string(100, 'p'));

  int calls = 0;
  bool success = false;
  {
    EngineLoop engine;
    HttpDownLoad download;
    download.timeoutMs = 1000;
    HttpDownLoad::OnComplete done = [&](bool ok, int) {
      ++calls;
      success = ok;
    };
    RoutineHandle h = engine.Routines().Start(
        download.Start("http://127.0.0.1:" + std::to_string(server.Port()) + "/patch.zip", path, done), nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!h.Done()) {
      if (std::chrono::steady_clock::now() > deadline) std::abort();  // a download that never ends
      engine.Step(0.05);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  if (calls != 1) std::abort();
  (void)success;
  return 0;
}
