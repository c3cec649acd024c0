// The reference game server against clients that misbehave: one that sends
// without ever reading, and a flood of connections while it is out of file
// descriptors.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "devtools/game_server.h"
#include "network/net_buffer.h"
#include "platform/core/log.h"
#include "support/http_fixtures.h"

namespace corvid {
namespace {

using test::ConnectLoopback;

TEST(GameServerLimits, AClientThatNeverReadsIsNotReadAndThenClosed) {
  GameServerOptions options;
  options.stall_timeout_ms = 500;
  GameServer server(options);
  server.Start();
  const int fd = ConnectLoopback(server.port());
  ASSERT_GE(fd, 0);
  const int small = 64 * 1024;  // keep the kernel's own buffers from hiding the bound
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  ::fcntl(fd, F_SETFL, O_NONBLOCK);

  // Echoed frames of 16 KiB, sent until the server stops taking them. Without
  // a bound it reads (and queues answers) for as long as we send.
  std::vector<uint8_t> frame(NetBuffer::MessageHead::HeadSize + 16 * 1024, 'x');
  NetBuffer::EncodeHeader(frame.data(), 16 * 1024);
  const size_t limit = size_t{256} << 20;
  size_t sent = 0, at = 0;
  bool closed = false;
  while (sent < limit) {
    const ssize_t n = ::send(fd, frame.data() + at, frame.size() - at, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      at = (at + static_cast<size_t>(n)) % frame.size();
      continue;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) {  // reset: the server gave up on us
      closed = true;
      break;
    }
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, 200) == 0) break;  // no room for a while: the server has stopped reading
  }
  EXPECT_LT(sent, size_t{16} << 20) << "the server went on reading from a client that does not read";

  // Then the connection is closed: the peer's end shows as an error or a hang-up.
  pollfd p{fd, POLLRDHUP, 0};
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       !closed && std::chrono::steady_clock::now() < deadline;) {
    if (::poll(&p, 1, 100) > 0 && (p.revents & (POLLERR | POLLHUP | POLLRDHUP))) closed = true;
  }
  EXPECT_TRUE(closed);
  ::close(fd);
}

// Waits, with a bound, for a line of the log that starts with `start`.
bool LogShows(const LogCapture& log, const std::string& start) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    for (const auto& text : log.Texts())
      if (text.rfind(start, 0) == 0) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
}

TEST(GameServerLimits, OutOfDescriptorsItBacksOffAndLogsOnceASecond) {
  GameServer server(GameServerOptions{});
  server.Start();
  LogCapture log;
  // The sanitizers check a polymorphic call's type the first time they meet
  // it, and the check opens a pipe: with every descriptor taken it fails and
  // reads as a bad object. A connection served and closed, and the error
  // texts asked for, meet first what the server runs while it is out of
  // descriptors, so that nothing new is met then.
  {
    const int warm = ConnectLoopback(server.port());
    ASSERT_GE(warm, 0);
    ASSERT_TRUE(LogShows(log, "gameserver: connection 1 from "));
    ::close(warm);
    ASSERT_TRUE(LogShows(log, "gameserver: connection 1 closed"));
    EXPECT_FALSE(std::error_code(EMFILE, std::system_category()).message().empty());
    EXPECT_FALSE(std::make_error_code(std::errc::too_many_files_open).message().empty());
  }
  // The client's socket exists before the limit: only the server's accept lacks one.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int highest = fd;
  for (int probe = fd + 1; probe < fd + 4096; ++probe)
    if (::fcntl(probe, F_GETFD) != -1) highest = probe;
  rlimit saved{};
  ::getrlimit(RLIMIT_NOFILE, &saved);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(highest + 1);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  std::vector<int> fillers;  // the holes below the limit
  for (int f; (f = ::open("/dev/null", O_RDONLY)) >= 0;) fillers.push_back(f);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(server.port());
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const auto connected = std::chrono::steady_clock::now();

  auto failures = [&] {
    size_t n = 0;
    for (const auto& text : log.Texts(LogLevel::Error)) n += text.find("gameserver: accept failed") == 0;
    return n;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (failures() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_EQ(failures(), 1u);
  // A window of observation, not a wait for something: a spinning accept
  // writes thousands of lines in it, a backing-off one a line a second at
  // most since the first (no earlier than the connect; a loaded machine may
  // stretch the window past a second).
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const size_t seen = failures();
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - connected).count();
  EXPECT_LE(seen, 1u + static_cast<size_t>(seconds)) << "in " << seconds << " s";

  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  for (int f : fillers) ::close(f);
  const auto accepted_by = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (server.connections() < 2 && std::chrono::steady_clock::now() < accepted_by) std::this_thread::yield();
  EXPECT_EQ(server.connections(), 2u);  // the waiting client is served once descriptors are back
  ::close(fd);
}

}  // namespace
}  // namespace corvid
