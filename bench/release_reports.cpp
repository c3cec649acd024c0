// The report endpoint and the release dashboard of `corvid serve --reports`:
// reports a second from 16 concurrent clients on loopback, file serving with
// and without reports arriving beside it, and the dashboard over 1,000,000
// stored reports.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devtools/content_server.h"
#include "devtools/release_reports.h"
#include "hotupdate/update_reports.h"
#include "platform/app/application.h"
#include "platform/io/preferences.h"

namespace {

using namespace corvid::HotUpdate;
namespace fs = std::filesystem;

// One keep-alive connection; each Call sends a request and reads its answer.
class Client {
 public:
  explicit Client(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Nagle's algorithm is turned off so that a small request leaves at once instead of waiting
    // for earlier data to be acknowledged, which would distort the timings.
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) fd_ = -1;
  }
  ~Client() {
    if (fd_ >= 0) ::close(fd_);
  }
  // The status, or -1 when the exchange failed.
  int Call(const std::string& request) {
    // MSG_NOSIGNAL turns a write to a connection the peer has closed into an error here; without
    // it SIGPIPE would end the process. A partial send counts as a failure too.
    if (fd_ < 0 || ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
      return -1;
    for (;;) {
      const size_t head = buffer_.find("\r\n\r\n");
      if (head != std::string::npos) {
        const size_t at = buffer_.find("Content-Length: ");
        // A missing header gives npos and a match inside the body lies past head, so both fail the
        // test and the body counts as empty. The 16 skips "Content-Length: ", and stoul stops at
        // the carriage return.
        const size_t length = at < head ? std::stoul(buffer_.substr(at + 16)) : 0;
        // The 4 is the blank line's "\r\n\r\n": with head at 100 and a length of 20, the answer is
        // whole once 124 bytes are buffered. Until then the loop reads on.
        if (buffer_.size() >= head + 4 + length) {
          // The status follows the 9 characters of "HTTP/1.1 ", so "HTTP/1.1 202" yields 202.
          const int status = std::stoi(buffer_.substr(9, 3));
          // Only this answer is dropped; bytes already received beyond it stay for the next Call.
          buffer_.erase(0, head + 4 + length);
          return status;
        }
      }
      char chunk[65536];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return -1;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

 private:
  int fd_ = -1;
  std::string buffer_;
};

std::string ReportPost(int client, int n) {
  char device[40];
  // Device ids don't collide between clients while n stays below 1000003: client 2 with n 5 gives
  // 2000011, written as 32 hex digits ending in 1e848b. The same pair gives the same id again on
  // every iteration of a benchmark.
  std::snprintf(device, sizeof device, "%032x", client * 1000003 + n);
  const std::string body = std::string("{\"device\":\"") + device +
                           "\",\"reports\":[{\"kind\":\"succeeded\",\"version\":\"1.0.1\",\"from\":\"1.0.0\","
                           "\"bytes\":1048576,\"seconds\":2.5}]}";
  return "POST /_reports HTTP/1.1\r\nHost: b\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

const std::string kGet = "GET /patch.zip HTTP/1.1\r\nHost: b\r\n\r\n";

struct Fixture {
  fs::path dir = fs::temp_directory_path() / ("corvid-bench-reports-" + std::to_string(::getpid()));
  std::unique_ptr<ReleaseReports> store;
  std::unique_ptr<ContentServer> server;
  explicit Fixture(bool with_reports) {
    fs::remove_all(dir);
    fs::create_directories(dir / "tree");
    std::ofstream(dir / "tree/patch.zip", std::ios::binary) << std::string(16 * 1024, 'z');
    ContentServer::Options o;
    o.root = (dir / "tree").string();
    o.log_requests = false;
    if (with_reports) {
      ReleaseReports::Options r;
      r.path = (dir / "r.sqlite").string();
      r.posts_a_second = 1e9;  // every client is 127.0.0.1 here
      r.burst = 1e9;
      store = ReleaseReports::Open(r);
      // The server gets a plain pointer and the fixture keeps ownership, so the store must outlive
      // the server.
      o.reports = store.get();
    }
    server = std::make_unique<ContentServer>(o);
    server->Start();
  }
  ~Fixture() {
    // The server goes first because it was given a pointer into the store, and the folder goes
    // last because the database lies in it.
    server.reset();
    store.reset();
    fs::remove_all(dir);
  }
};

// Runs `clients` threads, each doing `calls` requests made by `request(client, i)`.
template <typename Make>
int64_t Hammer(uint16_t port, int clients, int calls, Make request) {
  std::atomic<int64_t> ok{0};
  std::vector<std::thread> threads;
  // Each thread copies c, since the loop variable moves on while the threads run. Everything else
  // is shared by reference, which holds because the joins below come before the return. File GETs
  // count on 200 and report posts on 202.
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      Client client(port);
      for (int i = 0; i < calls; ++i)
        if (const int s = client.Call(request(c, i)); s == 200 || s == 202) ++ok;
    });
  for (auto& t : threads) t.join();
  return ok;
}

void BM_ReportPosts16Clients(benchmark::State& state) {
  Fixture f(true);
  const int calls = 2000;
  int64_t accepted = 0;
  // One iteration is 16 x 2,000 = 32,000 posts, so the three iterations send 96,000.
  for (auto _ : state) accepted += Hammer(f.server->Port(), 16, calls, [](int c, int i) { return ReportPost(c, i); });
  // Flushing after the loop keeps its cost out of the measured time.
  f.store->Flush();
  state.SetItemsProcessed(accepted);
  // Whatever was not answered with 200 or 202 lands here, failed exchanges included.
  state.counters["refused"] = static_cast<double>(state.iterations() * 16 * calls - accepted);
}
// Real time is needed because the requests run on other threads, whose work the main thread's CPU
// time would miss.
BENCHMARK(BM_ReportPosts16Clients)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// File GETs from 16 clients; with arg 1, 16 more clients post 5,000 reports a
// second between them all the while (the endpoint's goal load).
void BM_FileServing(benchmark::State& state) {
  const bool with_reports = state.range(0) == 1;
  Fixture f(with_reports);
  std::atomic<bool> stop{false};
  std::atomic<int64_t> posted{0};
  std::vector<std::thread> posters;
  const auto start = std::chrono::steady_clock::now();
  if (with_reports)
    for (int c = 0; c < 16; ++c)
      posters.emplace_back([&, c] {
        Client client(f.server->Port());
        // 3,200 microseconds between posts is 312.5 a second for each client, and 16 clients make
        // 5,000.
        const auto period = std::chrono::microseconds(16 * 1000000 / 5000);
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; !stop; ++i) {
          if (client.Call(ReportPost(c, i)) == 202) ++posted;
          // The next time is counted from the schedule and not from the end of the call, so a slow
          // answer does not lower the rate: late posts follow without sleeping until the client
          // has caught up.
          next += period;
          std::this_thread::sleep_until(next);
        }
      });
  int64_t served = 0;
  for (auto _ : state) served += Hammer(f.server->Port(), 16, 2000, [](int, int) { return kGet; });
  // The posters loop until they see this flag, so it must be set before the joins, and the joins
  // must end before f and the counters go out of scope.
  stop = true;
  for (auto& t : posters) t.join();
  state.SetItemsProcessed(served);
  if (with_reports)
    state.counters["reports_a_second"] =
        static_cast<double>(posted) / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
BENCHMARK(BM_FileServing)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The dashboard's figures and page over 1,000,000 reports of 20 releases.
void BM_DashboardOverAMillionReports(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("corvid-bench-dash-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  ReleaseReports::Options o;
  o.path = (dir / "r.sqlite").string();
  o.posts_a_second = 1e9;
  o.burst = 1e9;
  // The loop below submits 1,000,000 reports without pausing, so the limit is set above that
  // number.
  o.max_queued = 2000000;
  auto store = ReleaseReports::Open(o);
  const char* kinds[] = {"started", "succeeded", "launched", "failed", "rolled_back"};
  for (int post = 0; post < 5000; ++post) {
    char device[40];
    std::snprintf(device, sizeof device, "%032x", post);
    std::string body = std::string("{\"device\":\"") + device + "\",\"reports\":[";
    for (int i = 0; i < 200; ++i) {
      // n numbers the reports across all 5,000 posts of 200. Post 3 with i 7 gives n 607: kind
      // "launched" (607 % 5 = 2), version 1.0.7, 607 bytes, 60.7 seconds and code 3.
      const int n = post * 200 + i;
      body += std::string(i ? "," : "") + "{\"kind\":\"" + kinds[n % 5] + "\",\"version\":\"1.0." +
              std::to_string(n % 20) + "\",\"bytes\":" + std::to_string(n % 9973) + ",\"seconds\":" +
              std::to_string((n % 997) / 10.0) + ",\"code\":\"" + std::to_string(n % 4) + "\",\"step\":\"patch\"}";
    }
    body += "]}";
    store->Submit(body, "127.0.0.1");
  }
  store->Flush();
  size_t bytes = 0;
  for (auto _ : state) {
    // The summary is asked for again on every iteration, so the time covers both the figures and
    // the page built from them.
    const std::string page = ReleasesPage(store->Summary());
    bytes = page.size();
    benchmark::DoNotOptimize(page.data());
  }
  state.counters["page_bytes"] = static_cast<double>(bytes);
  // The store is closed before the folder holding its database is removed.
  store.reset();
  fs::remove_all(dir);
}
BENCHMARK(BM_DashboardOverAMillionReports)->Unit(benchmark::kMillisecond)->Iterations(5);

// Recording one report on the client, as the update flow does on its frame:
// kept in memory, the store written and the post made on workers.
void BM_RecordReport(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("corvid-bench-record-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  corvid::Application::SetPersistentDataPath((dir / "persistent").string());
  corvid::Preferences::CloseDefault();
  auto& reports = UpdateReports::Instance();
  reports.Configure("http://127.0.0.1:9/_reports");  // nothing listens: every post fails and is kept
  for (auto _ : state) reports.Record({"succeeded", "1.0.2", "1.0.1", 1 << 20, 2.5});
  // Draining happens after the timed loop, so the benchmark measures Record alone and not the
  // failing posts.
  reports.Drain();
  // The reports object is shared by the whole process, so it is reset here, and the preferences
  // are closed before their folder disappears.
  reports.Reset();
  corvid::Preferences::CloseDefault();
  fs::remove_all(dir);
}
BENCHMARK(BM_RecordReport)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
