// Loopback traffic through the client's sockets against a minimal asio pair.
//
//   BM_RoundTrip/corvid   Network.Send of 256 bytes to `corvid gameserver` and
//                         wait for the echo event on the main thread
//   BM_RoundTrip/asio     the same frame written and read back by a blocking
//                         asio client against a minimal asio echo server
//   BM_OneWay/corvid      1 million messages sent back to back; done when the
//                         server, having counted them, closes the connection
//   BM_OneWay/asio        the same bytes, one write per message, to an asio
//                         server that counts bytes and closes
//
// net_roundtrip.sh starts the servers as processes and prints the ratios;
// without it the servers run in this process (GameServer is what `corvid
// gameserver` runs). `bench_net_roundtrip --asio-server echo|sink N` is the
// minimal asio server on its own.
#include <benchmark/benchmark.h>

#include <asio.hpp>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "boot/event_system.h"
#include "boot/game_thread_queue.h"
#include "devtools/game_server.h"
#include "network/net_buffer.h"
#include "network/network.h"

namespace corvid {
namespace {

using asio::ip::tcp;

constexpr size_t kPayload = 256;
constexpr size_t kFrame = kPayload + NetBuffer::MessageHead::HeadSize;
constexpr uint64_t kOneWayMessages = 1000000;

// ---- the minimal asio servers ----

// One thread per connection, blocking calls: the least an echo server can be.
void AsioEchoConnection(tcp::socket socket) {
  socket.set_option(tcp::no_delay(true));
  uint8_t buf[64 * 1024];
  std::error_code ec;
  for (;;) {
    const size_t n = socket.read_some(asio::buffer(buf), ec);
    if (ec) return;
    asio::write(socket, asio::buffer(buf, n), ec);
    if (ec) return;
  }
}

// Reads `expect` bytes and closes.
void AsioSinkConnection(tcp::socket socket, uint64_t expect) {
  uint8_t buf[64 * 1024];
  std::error_code ec;
  uint64_t seen = 0;
  while (seen < expect) {
    seen += socket.read_some(asio::buffer(buf), ec);
    if (ec) return;
  }
  socket.shutdown(tcp::socket::shutdown_both, ec);
}

class AsioServer {
 public:
  AsioServer(bool echo, uint64_t sink_bytes, uint16_t port = 0)
      : acceptor_(io_, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port)) {
    thread_ = std::thread([this, echo, sink_bytes] {
      for (;;) {
        std::error_code ec;
        tcp::socket socket(io_);
        acceptor_.accept(socket, ec);
        if (ec) return;
        std::thread(echo ? [](tcp::socket s, uint64_t) { AsioEchoConnection(std::move(s)); }
                         : [](tcp::socket s, uint64_t n) { AsioSinkConnection(std::move(s), n); },
                    std::move(socket), sink_bytes)
            .detach();
      }
    });
  }
  ~AsioServer() {
    // Shutting the listening socket down wakes the blocking accept.
    ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
  }
  uint16_t port() const { return acceptor_.local_endpoint().port(); }
  void Wait() { thread_.join(); }

 private:
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::thread thread_;
};

// ---- where the servers are ----

uint16_t EnvPort(const char* name) {
  const char* v = std::getenv(name);
  return v ? static_cast<uint16_t>(std::atoi(v)) : 0;
}

struct Servers {
  uint16_t game_echo, game_sink, asio_echo, asio_sink;
  std::unique_ptr<GameServer> own_game_echo, own_game_sink;
  std::unique_ptr<AsioServer> own_asio_echo, own_asio_sink;
};

Servers& TheServers() {
  static Servers s = [] {
    Servers s{EnvPort("GAMESERVER_ECHO_PORT"), EnvPort("GAMESERVER_SINK_PORT"),
              EnvPort("ASIO_ECHO_PORT"), EnvPort("ASIO_SINK_PORT"), {}, {}, {}, {}};
    if (!s.game_echo) {
      s.own_game_echo = std::make_unique<GameServer>(GameServerOptions{});
      s.own_game_echo->Start();
      s.game_echo = s.own_game_echo->port();
    }
    if (!s.game_sink) {
      GameServerOptions o;
      o.echo = false;
      o.close_after = kOneWayMessages;
      s.own_game_sink = std::make_unique<GameServer>(o);
      s.own_game_sink->Start();
      s.game_sink = s.own_game_sink->port();
    }
    if (!s.asio_echo) {
      s.own_asio_echo = std::make_unique<AsioServer>(true, 0);
      s.asio_echo = s.own_asio_echo->port();
    }
    if (!s.asio_sink) {
      s.own_asio_sink = std::make_unique<AsioServer>(false, kOneWayMessages * kFrame);
      s.asio_sink = s.own_asio_sink->port();
    }
    return s;
  }();
  return s;
}

// ---- the client's side ----

// Stands in for `_OnEvent`: counts what arrives on the main thread.
class Counter : public ScriptFunction {
 public:
  bool SameAs(const ScriptRef& other) const override { return &other == this; }
  void Call(std::span<const ScriptValue> args) override {
    const auto& kind = std::get<std::string>(args[0]);
    if (kind == "EID_NETWORK_MESSAGE") {
      ++messages;
    } else if (args.size() > 2) {
      const auto& what = std::get<std::string>(args[2]);
      if (what == "open") ++opens;
      if (what == "close" || what == "error") ++closes;
    }
  }
  uint64_t messages = 0, opens = 0, closes = 0;
};

std::shared_ptr<Counter> InstallCounter() {
  GameThreadQueue::Init();
  auto counter = std::make_shared<Counter>();
  Engine::EventSystem::SetLuaFunction(counter);
  return counter;
}

// The main loop with nothing else to do: pump the queue until `done`, giving
// the core away between pumps (on a busy machine the socket worker needs it;
// on an idle one the yield returns at once), as a frame loop that waits for
// its next frame would.
template <class F>
bool PumpUntil(F done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    GameThreadQueue::Update();
    std::this_thread::yield();
    if (std::chrono::steady_clock::now() > deadline) return false;
  }
  return true;
}

void BM_RoundTripCorvid(benchmark::State& state) {
  auto counter = InstallCounter();
  Network::Connect("127.0.0.1", TheServers().game_echo, "bench");
  if (!PumpUntil([&] { return counter->opens > 0 || counter->closes > 0; }) || counter->closes) {
    state.SkipWithError("cannot connect to the game server");
    return;
  }
  const std::string payload(kPayload, 'r');
  for (auto _ : state) {
    const uint64_t want = counter->messages + 1;
    Network::Send("bench", payload);
    if (!PumpUntil([&] { return counter->messages >= want; })) {
      state.SkipWithError("echo lost");
      break;
    }
  }
  // Closed at once, and no close is reported for a socket one disconnects.
  Network::Disconnect("bench");
  Engine::EventSystem::Shutdown();
  GameThreadQueue::Shutdown();
  state.SetItemsProcessed(state.iterations());
}

void BM_RoundTripAsio(benchmark::State& state) {
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), TheServers().asio_echo));
  socket.set_option(tcp::no_delay(true));
  std::vector<uint8_t> frame(kFrame, 'r');
  NetBuffer::EncodeHeader(frame.data(), kPayload);
  std::vector<uint8_t> back(kFrame);
  for (auto _ : state) {
    asio::write(socket, asio::buffer(frame));
    asio::read(socket, asio::buffer(back));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_OneWayCorvid(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto counter = InstallCounter();
    Network::Connect("127.0.0.1", TheServers().game_sink, "oneway");
    PumpUntil([&] { return counter->opens > 0 || counter->closes > 0; });
    const std::string payload(kPayload, 'p');
    state.ResumeTiming();
    for (uint64_t i = 0; i < kOneWayMessages; ++i) Network::Send("oneway", payload);
    if (!PumpUntil([&] { return counter->closes > 0; })) state.SkipWithError("server did not close");
    state.PauseTiming();
    Network::Disconnect("oneway");
    Engine::EventSystem::Shutdown();
    GameThreadQueue::Shutdown();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kOneWayMessages);
}

void BM_OneWayAsio(benchmark::State& state) {
  std::vector<uint8_t> frame(kFrame, 'p');
  NetBuffer::EncodeHeader(frame.data(), kPayload);
  for (auto _ : state) {
    state.PauseTiming();
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), TheServers().asio_sink));
    socket.set_option(tcp::no_delay(true));
    state.ResumeTiming();
    for (uint64_t i = 0; i < kOneWayMessages; ++i) asio::write(socket, asio::buffer(frame));
    uint8_t b;
    std::error_code ec;
    socket.read_some(asio::buffer(&b, 1), ec);  // the server's close
  }
  state.SetItemsProcessed(state.iterations() * kOneWayMessages);
}

BENCHMARK(BM_RoundTripCorvid)->Name("BM_RoundTrip/corvid")->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RoundTripAsio)->Name("BM_RoundTrip/asio")->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OneWayCorvid)->Name("BM_OneWay/corvid")->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneWayAsio)->Name("BM_OneWay/asio")->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// `--asio-server echo` or `--asio-server sink`: serve until killed, printing the port.
int RunAsioServer(const std::string& mode) {
  AsioServer server(mode == "echo", kOneWayMessages * kFrame);
  std::printf("asio %s server listening on 127.0.0.1:%u\n", mode.c_str(), server.port());
  std::fflush(stdout);
  server.Wait();
  return 0;
}

}  // namespace
}  // namespace corvid

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--asio-server") return corvid::RunAsioServer(argv[2]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
