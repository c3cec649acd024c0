// Connections on loopback: against our game server and against a raw peer
// that writes bytes of its own choosing. Events come through the real
// main-thread queue to a stand-in for `_OnEvent`.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <asio.hpp>
#include <atomic>
#include <functional>
#include <poll.h>
#include <thread>

#include "net_test_util.h"
#include "devtools/game_server.h"
#include "network/network.h"
#include "network/socket_client.h"
#include "platform/core/log.h"

namespace corvid {
namespace {

using Entry = test::EventPump::Entry;
using asio::ip::tcp;

Entry Ev(const std::string& name, const std::string& what) { return {"EID_NETWORK_EVENT", name, what}; }
Entry Ev(const std::string& name, const std::string& what, const std::string& reason) {
  return {"EID_NETWORK_EVENT", name, what, reason};
}
Entry Msg(const std::string& name, const std::string& payload) {
  return {"EID_NETWORK_MESSAGE", name, payload};
}

// A loopback peer that accepts one connection and runs `script` on it.
class RawPeer {
 public:
  explicit RawPeer(std::function<void(RawPeer&, tcp::socket&)> script)
      : acceptor_(io_, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)) {
    thread_ = std::thread([this, script = std::move(script)] {
      std::error_code ec;
      tcp::socket socket(io_);
      acceptor_.accept(socket, ec);
      if (!ec) script(*this, socket);
      done_ = true;
    });
  }
  ~RawPeer() {
    stop_ = true;
    std::error_code ec;
    acceptor_.close(ec);
    thread_.join();
  }
  int port() const { return acceptor_.local_endpoint().port(); }
  bool done() const { return done_; }

  static void Write(tcp::socket& s, const Bytes& bytes) { asio::write(s, asio::buffer(bytes)); }
  // Polls `done` for up to 10 s (the peer's thread waiting on the client's).
  static bool Until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Reads until the other side closes or the peer is destroyed.
  void Drain(tcp::socket& s) {
    uint8_t buf[4096];
    std::error_code ec;
    while (!ec && !stop_) {
      pollfd fd{s.native_handle(), POLLIN, 0};
      if (::poll(&fd, 1, 20) > 0) s.read_some(asio::buffer(buf), ec);
    }
  }

 private:
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::thread thread_;
  std::atomic<bool> done_{false};
  std::atomic<bool> stop_{false};
};

// The descriptor of this process's socket at the other end of `peer`.
int ClientSocketOf(tcp::socket& peer) {
  const auto remote = peer.remote_endpoint();
  for (int fd = 0; fd < 4096; ++fd) {
    sockaddr_in local{}, far{};
    socklen_t a = sizeof local, b = sizeof far;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &a) != 0 || local.sin_family != AF_INET) continue;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&far), &b) != 0) continue;
    if (ntohs(local.sin_port) == remote.port() && ntohs(far.sin_port) == peer.local_endpoint().port()) return fd;
  }
  return -1;
}

// Waits (up to five seconds) until the client has read every byte that
// reached its socket.
bool WaitUntilRead(int client) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (int unread = 1; std::chrono::steady_clock::now() < deadline; std::this_thread::yield())
    if (client >= 0 && ::ioctl(client, FIONREAD, &unread) == 0 && unread == 0) return true;
  return false;
}

class SocketTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const auto& name : Network::ServerNames()) Network::Disconnect(name);
    pump.Settle(std::chrono::milliseconds(20));
  }
  bool Received(const Entry& e) {
    return pump.WaitFor([&] { return pump.Count(e) > 0; });
  }
  test::EventPump pump;
};

TEST_F(SocketTest, LifeCycleAgainstTheGameServer) {
  GameServerOptions options;
  options.close_after = 3;
  GameServer server(options);
  server.Start();
  LogCapture log;

  Network::Connect("127.0.0.1", server.port(), "game");
  ASSERT_TRUE(Received(Ev("game", "open")));
  EXPECT_TRUE(Network::Find("game")->IsOpen());
  const std::string binary("bytes\0with zero", 15);
  Network::Send("game", binary);
  ASSERT_TRUE(Received(Msg("game", binary)));
  Network::Send("game", Bytes{});
  ASSERT_TRUE(Received(Msg("game", "")));
  Network::SendPing("game");
  ASSERT_TRUE(Received(Ev("game", "pong")));
  ASSERT_TRUE(Received(Ev("game", "close", "bytesRead < 1")));
  pump.Settle();

  EXPECT_EQ(pump.For("game"),
            (std::vector<Entry>{Ev("game", "open"), Msg("game", binary), Msg("game", ""), Ev("game", "pong"),
                                Ev("game", "close", "bytesRead < 1")}));
  EXPECT_FALSE(Network::Find("game")->IsOpen());
  EXPECT_TRUE(log.Contains("closed by the server(bytesRead < 1), Distype=Disconnect"));
  // Still registered, closed: a send is refused with the connection's text form.
  Network::Send("game", std::string_view("late"));
  EXPECT_TRUE(log.Contains("Client (Null Connection)(127.0.0.1:"));
}

TEST_F(SocketTest, LargeAndSmallWritesKeepTheirOrder) {
  GameServer server(GameServerOptions{});
  server.Start();
  Network::Connect("127.0.0.1", server.port(), "game");
  ASSERT_TRUE(Received(Ev("game", "open")));
  // The largest frame does not fit the kernel's buffer in one write: the rest
  // of it, and everything sent after it, must still follow in order.
  std::string largest(NetBuffer::MAX_PAYLOAD, 'L');
  largest.back() = 'E';
  const std::vector<std::string> sent = {"first", largest, "middle", std::string(70000, 'm'), largest, "last"};
  for (const auto& m : sent) Network::Send("game", m);
  ASSERT_TRUE(Received(Msg("game", "last")));
  std::vector<std::string> echoed;
  for (const auto& e : pump.For("game"))
    if (e[0] == "EID_NETWORK_MESSAGE") echoed.push_back(e[2]);
  EXPECT_EQ(echoed, sent);
}

TEST_F(SocketTest, UnaskedPongAndPingFromThePeer) {
  GameServerOptions options;
  options.pong_on_connect = true;
  GameServer server(options);
  server.Start();
  Network::Connect("localhost", server.port(), "game");
  ASSERT_TRUE(Received(Ev("game", "pong")));
  EXPECT_EQ(pump.For("game").front(), Ev("game", "open"));
  EXPECT_EQ(Network::Find("game")->Host(), "127.0.0.1");

  // The ping in three pieces, each sent only once the client has read the
  // one before: the kernel cannot join them into one read.
  std::atomic<bool> split{true};
  RawPeer peer([&split](RawPeer& self, tcp::socket& s) {
    const int client = ClientSocketOf(s);
    const Bytes& ping = SocketClient::PING_BYTE;
    const size_t cuts[] = {0, 3, 12, ping.size()};
    for (int i = 0; i < 3; ++i) {
      RawPeer::Write(s, Bytes(ping.begin() + cuts[i], ping.begin() + cuts[i + 1]));
      if (i < 2) split = split && WaitUntilRead(client);
    }
    self.Drain(s);
  });
  Network::Connect("127.0.0.1", peer.port(), "raw");
  ASSERT_TRUE(Received(Ev("raw", "ping")));
  pump.Settle();
  EXPECT_EQ(pump.For("raw"), (std::vector<Entry>{Ev("raw", "open"), Ev("raw", "ping")}));
  EXPECT_TRUE(split) << "a piece was still unread when the next one went out";
}

TEST_F(SocketTest, RawPeersThatMisbehave) {
  LogCapture log;
  {
    SCOPED_TRACE("a peer that closes at once");
    RawPeer peer([](RawPeer& self, tcp::socket& s) { s.close(); });
    Network::Connect("127.0.0.1", peer.port(), "closer");
    ASSERT_TRUE(Received(Ev("closer", "close", "bytesRead < 1")));
    pump.Settle();
    EXPECT_EQ(pump.For("closer"),
              (std::vector<Entry>{Ev("closer", "open"), Ev("closer", "close", "bytesRead < 1")}));
  }
  {
    SCOPED_TRACE("a wrong magic, then good frames");
    RawPeer peer([&log](RawPeer& self, tcp::socket& s) {
      Bytes bad = {'Z', 'Z'};
      bad.insert(bad.end(), SocketClient::PONG_BYTE.begin(), SocketClient::PONG_BYTE.end());
      RawPeer::Write(s, bad);
      // The good frame comes in a read of its own: the client resumes after a
      // wrong magic only with the next chunk, so both in one read would stall.
      RawPeer::Until([&log] { return log.Contains("Invalid msg header"); });
      RawPeer::Write(s, SocketClient::PING_BYTE);
      self.Drain(s);
    });
    Network::Connect("127.0.0.1", peer.port(), "magic");
    ASSERT_TRUE(Received(Ev("magic", "ping")));
    EXPECT_EQ(pump.For("magic"),
              (std::vector<Entry>{Ev("magic", "open"), Ev("magic", "pong"), Ev("magic", "ping")}));
    EXPECT_TRUE(log.Contains("Invalid msg header"));
    EXPECT_TRUE(log.Contains("Header is null"));
    EXPECT_TRUE(Network::Find("magic")->IsOpen());
  }
  {
    SCOPED_TRACE("a length above the limit ends the connection");
    RawPeer peer([](RawPeer& self, tcp::socket& s) {
      Bytes head(NetBuffer::MessageHead::HeadSize);
      NetBuffer::EncodeHeader(head.data(), 0xFFFFFFF0u);
      RawPeer::Write(s, head);
      self.Drain(s);
    });
    Network::Connect("127.0.0.1", peer.port(), "huge");
    const std::string reason = "Message length(4294967280) is above the limit of 1048566 bytes";
    ASSERT_TRUE(Received(Ev("huge", "close", reason)));
    EXPECT_TRUE(pump.WaitFor([&] { return peer.done(); }));  // we closed the stream
    pump.Settle();
    EXPECT_EQ(pump.For("huge"), (std::vector<Entry>{Ev("huge", "open"), Ev("huge", "close", reason)}));
    EXPECT_TRUE(log.Contains("[SERVER huge] " + reason + ", closing"));
    EXPECT_FALSE(Network::Find("huge")->IsOpen());
  }
}

TEST_F(SocketTest, ConnectTwiceUnderOneNameAndDisconnect) {
  GameServer server(GameServerOptions{});
  server.Start();
  LogCapture log;
  Network::Connect("127.0.0.1", server.port(), "game");
  ASSERT_TRUE(Received(Ev("game", "open")));
  const auto first = Network::Find("game");

  Network::Connect("127.0.0.1", server.port(), "game");
  EXPECT_TRUE(log.Contains("Socket(game/127.0.0.1:" + std::to_string(server.port()) + ") already exist, auto close"));
  EXPECT_NE(Network::Find("game"), first);
  ASSERT_TRUE(pump.WaitFor([&] { return pump.For("game").size() >= 2; }));
  EXPECT_FALSE(first->IsOpen());
  Network::Send("game", std::string_view("second"));
  ASSERT_TRUE(Received(Msg("game", "second")));
  EXPECT_EQ(server.connections(), 2u);

  Network::Disconnect("game");
  EXPECT_EQ(Network::Find("game"), nullptr);
  // The reads that the two closes aborted end in silence: a script that
  // connects again under the name must not get a stray "close" for it. The
  // worker has run them once a connection made after them has opened.
  Network::Connect("127.0.0.1", server.port(), "probe");
  ASSERT_TRUE(Received(Ev("probe", "open")));
  for (const auto& e : pump.For("game")) EXPECT_NE(e[2], "close") << e[3];
  EXPECT_FALSE(log.Contains("closed by the server"));

  Network::Disconnect("game");  // not registered: nothing
  Network::SendPing("game");
  EXPECT_TRUE(log.Contains("Socket(game) was not exist when send ping message"));
}

TEST_F(SocketTest, FailedConnects) {
  LogCapture log;
  // A port with nobody listening: the connect completes without a connection.
  int port;
  {
    asio::io_context io;
    tcp::acceptor a(io, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
    port = a.local_endpoint().port();
  }
  Network::Connect("127.0.0.1", port, "refused");
  ASSERT_TRUE(Received(Entry{"EID_NETWORK_EVENT", "refused", "error", "<nil>"}));
  EXPECT_TRUE(log.Contains("[SERVER refused] Connect 127.0.0.1:" + std::to_string(port) + " failed"));

  // Failures before the connect starts are logged without an event.
  Network::Connect("127.0.0.1", 70000, "badport");
  Network::Connect("::1", 1, "ipv6");
  pump.Settle();
  EXPECT_TRUE(pump.For("badport").empty());
  EXPECT_TRUE(pump.For("ipv6").empty());
  EXPECT_TRUE(log.Contains("/1000/No reason") || log.Contains(" : 1000/No reason"));
  Network::Send("ipv6", std::string_view("x"));
  EXPECT_TRUE(log.Contains("(Null Connection)(::1:1)<WAIT_HEAD|"));
}

TEST_F(SocketTest, StormOfConnectsAndDisconnects) {
  GameServer server(GameServerOptions{});
  server.Start();
  const std::string names[] = {"a", "b", "c", "d"};
  for (int round = 0; round < 60; ++round) {
    for (const auto& name : names) {
      Network::Connect("127.0.0.1", server.port(), name);
      Network::Send(name, std::string_view("storm"));  // may find it still connecting
      Network::SendPing(name);
    }
    GameThreadQueue::Update();
    if (round % 3 == 0)
      for (const auto& name : names) Network::Disconnect(name);
  }
  // Every name ends with a working connection after the storm.
  for (const auto& name : names) Network::Connect("127.0.0.1", server.port(), name);
  ASSERT_TRUE(pump.WaitFor([&] {
    for (const auto& name : names)
      if (!Network::Find(name)->IsOpen()) return false;
    return true;
  }));
  for (const auto& name : names) Network::Send(name, std::string_view("after " + name));
  for (const auto& name : names) ASSERT_TRUE(Received(Msg(name, "after " + name)));
}

}  // namespace
}  // namespace corvid
