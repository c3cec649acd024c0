// Web requests against a small HTTP server on loopback, and the thread pool.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/core/component.h"
#include "platform/core/engine_loop.h"
#include "platform/core/scene_object.h"
#include "platform/io/thread_pool.h"
#include "platform/io/web_request.h"

namespace corvid {
namespace {

// A TCP socket bound to a free loopback port; the port goes to `port`.
int BindLoopback(int* port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Zeroed, so the port is 0 and the system picks a free one; getsockname then reads back which it
  // was.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  *port = ntohs(addr.sin_port);
  // The descriptor belongs to the caller, who has to close it.
  return fd;
}

// Answers one request per connection:
//   /hello   "hello world", with byte ranges (206)
//   /slow    answers after two seconds
//   /cut     promises 100 bytes, sends 10 and closes
//   others   404
class LoopbackServer {
 public:
  // Binds and listens before the thread starts, so Url() has its port as soon as the constructor
  // returns, and a client that connects before the first accept waits in the backlog.
  LoopbackServer() {
    fd_ = BindLoopback(&port_);
    ::listen(fd_, 16);
    thread_ = std::thread([this] { Serve(); });
  }
  // The flag goes up first, so that a /slow handler stops waiting and the accept loop ends. The
  // accept thread is joined before the handlers because it is the one that adds to handlers_;
  // after that the vector can be walked without a lock.
  ~LoopbackServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
    for (auto& t : handlers_) t.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  // Gives each connection a thread of its own, so a slow answer does not hold up the next request.
  // Handle takes over the accepted socket and closes it.
  void Serve() {
    while (!stop_) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      handlers_.emplace_back([this, c] { Handle(c); });
    }
  }
  // Repeats send until the whole string is out, since one call may take only part of it.
  // MSG_NOSIGNAL turns a client that has already hung up, such as one that timed out on /slow,
  // into an error return instead of a SIGPIPE that would end the test program.
  static void SendAll(int c, const std::string& s) {
    size_t sent = 0;
    while (sent < s.size()) {
      ssize_t n = ::send(c, s.data() + sent, s.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }
  void Handle(int c) {
    std::string request;
    char buf[2048];
    // The header may arrive in several pieces; the blank line marks its end.
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<size_t>(n));
    }
    const bool head = request.rfind("HEAD ", 0) == 0;
    // The path is what stands between the first two spaces. In "GET /hello HTTP/1.1" these are at
    // 3 and 10, so 10 - 3 - 1 = 6 characters are taken from position 4.
    const std::string path = request.substr(request.find(' ') + 1, request.find(' ', request.find(' ') + 1) -
                                                                        request.find(' ') - 1);
    std::string status = "200 OK", body, extra;
    // Zero means that the body's real size is announced.
    size_t declared = 0;
    if (path == "/hello") {
      body = "hello world";
      if (auto r = request.find("Range: bytes="); r != std::string::npos) {
        // The header text up to "=" is 13 characters long, and stoul stops at the dash.
        size_t first = std::stoul(request.substr(r + 13));
        std::string rest = request.substr(request.find('-', r) + 1);
        // "bytes=6-" leaves the line end right after the dash, so last becomes 11 - 1 = 10;
        // "bytes=0-4" gives 4.
        size_t last = rest[0] == '\r' ? body.size() - 1 : std::stoul(rest);
        extra = "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                std::to_string(body.size()) + "\r\n";
        // Both ends of a range are inclusive: 6 to 10 is 10 - 6 + 1 = 5 bytes, "world".
        body = body.substr(first, last - first + 1);
        status = "206 Partial Content";
      }
    } else if (path == "/slow") {
      // Sleeps in slices of 100 ms, so a server being destroyed waits for about one slice and not
      // for the full two seconds.
      for (int i = 0; i < 20 && !stop_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      body = "late";
    } else if (path == "/cut") {
      body = std::string(10, 'c');
      declared = 100;
    } else {
      status = "404 Not Found";
      body = "missing";
    }
    std::string reply = "HTTP/1.1 " + status + "\r\nContent-Length: " +
                        std::to_string(declared ? declared : body.size()) + "\r\n" + extra +
                        "Connection: close\r\n\r\n";
    // A HEAD reply still announces the body's length but carries no body.
    if (!head) reply += body;
    SendAll(c, reply);
    ::close(c);
  }

  int fd_ = -1;
  int port_ = 0;
  // Written by the destructor's thread and read by the accept and handler threads, hence atomic.
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<std::thread> handlers_;
};

class WebRequestTest : public ::testing::Test {
 protected:
  // Made anew for each test and destroyed after the test body, so an engine local to a test ends
  // while the server still runs.
  LoopbackServer server;
};

// Steps frames in real time until `op` is done (at most five seconds).
bool StepUntilDone(EngineLoop& engine, const std::shared_ptr<WebRequestOperation>& op) {
  // Stepping is part of the wait: completions are delivered during a frame, so sleeping alone
  // would leave the operation undone.
  for (int i = 0; i < 500 && !op->Done(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    engine.Step(0.01);
  }
  return op->Done();
}

TEST_F(WebRequestTest, GetHeadAndByteRanges) {
  WebResponse get = WebRequest::Get(server.Url("/hello"), 5);
  EXPECT_TRUE(get.Ok()) << get.error_text;
  EXPECT_EQ(get.status, 200);
  EXPECT_EQ(get.body, "hello world");
  WebResponse head = WebRequest::Head(server.Url("/hello"), 5);
  EXPECT_TRUE(head.Ok());
  EXPECT_TRUE(head.body.empty());
  EXPECT_EQ(head.ContentLength(), 11u);
  WebRequestOptions ranged;
  ranged.url = server.Url("/hello");
  // No last byte: from byte 6 to the end.
  ranged.range = {{6, std::nullopt}};
  WebResponse tail = WebRequest::Send(ranged);
  EXPECT_EQ(tail.status, 206);
  EXPECT_EQ(tail.body, "world");
  ranged.range = {{0, 4}};
  EXPECT_EQ(WebRequest::Send(ranged).body, "hello");
  // The name is asked for in lower case though the server sends "Content-Range": header lookup
  // ignores case.
  EXPECT_EQ(WebRequest::Send(ranged).Header("content-range"), "bytes 0-4/11");
  WebResponse missing = WebRequest::Get(server.Url("/nothing"), 5);
  // A 404 is a complete answer, so no transfer error is set; Ok() looks at the status too.
  EXPECT_EQ(missing.error, WebError::None);
  EXPECT_EQ(missing.status, 404);
  EXPECT_FALSE(missing.Ok());
}

TEST_F(WebRequestTest, FailuresAreToldApart) {
  WebResponse slow = WebRequest::Get(server.Url("/slow"), 0.3);
  EXPECT_EQ(slow.error, WebError::Timeout);
  WebResponse cut = WebRequest::Get(server.Url("/cut"), 5);
  EXPECT_EQ(cut.error, WebError::Transfer);
  // The ten bytes that did arrive are counted, although 100 were promised.
  EXPECT_EQ(cut.received, 10u);
  // A port nobody listens on: bound, never listened to.
  int port = 0;
  // Held open during the request so that no other program can take the port and answer.
  int unused = BindLoopback(&port);
  WebResponse refused = WebRequest::Get("http://127.0.0.1:" + std::to_string(port) + "/", 5);
  ::close(unused);
  EXPECT_EQ(refused.error, WebError::Connect);
  // No reply came, so there is no status.
  EXPECT_EQ(refused.status, 0);
  // Only web addresses are fetched.
  EXPECT_NE(WebRequest::Get("file:///etc/hostname", 5).error, WebError::None);
  // The body sink can stop a transfer.
  WebRequestOptions sink;
  sink.url = server.Url("/hello");
  std::string seen;
  sink.on_data = [&](std::string_view chunk) {
    seen.append(chunk);
    // Returning false is what stops the transfer, after the chunk has been seen.
    return false;
  };
  EXPECT_EQ(WebRequest::Send(sink).error, WebError::Aborted);
  EXPECT_FALSE(seen.empty());
}

TEST_F(WebRequestTest, AsyncCompletionRunsOnTheMainThreadDuringAFrame) {
  EngineLoop engine;
  const auto main_id = std::this_thread::get_id();
  std::thread::id completed_on;
  std::string body;
  WebRequestOptions o;
  o.url = server.Url("/hello");
  o.timeout_seconds = 5;
  auto op = WebRequest::SendAsync(o, [&](const WebResponse& r) {
    completed_on = std::this_thread::get_id();
    body = r.body;
  });
  EXPECT_TRUE(StepUntilDone(engine, op));
  EXPECT_EQ(completed_on, main_id);
  EXPECT_EQ(body, "hello world");
  EXPECT_EQ(op->Response().status, 200);
  // A routine waits for it with co_await.
  Component* host = SceneObject::Create("host")->AddComponent<Component>();
  long status = 0;
  // The lambda captures nothing on purpose: the lambda object is a temporary that is gone after
  // this statement, while the routine runs on over later frames. Its parameters live in the
  // coroutine's frame, so url is passed by value, and status points to a local that outlives the
  // loop below.
  RoutineHandle h = host->StartRoutine([](std::string url, long* status) -> Routine {
    WebRequestOptions options;
    options.url = std::move(url);
    auto request = WebRequest::SendAsync(options);
    co_await request;
    *status = request->Response().status;
  }(server.Url("/nothing"), &status));
  for (int i = 0; i < 500 && !h.Done(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    engine.Step(0.01);
  }
  EXPECT_EQ(status, 404);
  // A cancelled request completes too, as aborted.
  WebRequestOptions slow;
  slow.url = server.Url("/slow");
  auto cancelled = WebRequest::SendAsync(slow);
  cancelled->Cancel();
  EXPECT_TRUE(StepUntilDone(engine, cancelled));
  EXPECT_EQ(cancelled->Response().error, WebError::Aborted);
}

TEST_F(WebRequestTest, AnEngineThatEndsCancelsItsRequestsInFlight) {
  // Declared outside the block so that the operation can still be read once the engine is gone.
  std::shared_ptr<WebRequestOperation> op;
  {
    EngineLoop engine;
    WebRequestOptions o;
    o.url = server.Url("/slow");
    op = WebRequest::SendAsync(o, [](const WebResponse&) { ADD_FAILURE() << "completion after the engine ended"; });
    engine.Step(0.01);
  }
  // Over with the engine: a request left running would go on into the exit
  // handlers of a program that is ending.
  EXPECT_EQ(EngineLoop::PendingAsyncWork(), 0);
  EXPECT_TRUE(op->Done());
  // Aborted, not answered: /slow answers after two seconds, so a request that
  // was not cancelled would end with its 200 instead.
  EXPECT_EQ(op->Response().error, WebError::Aborted);
  EXPECT_EQ(op->Response().status, 0);
  // A completion already posted when the engine ends is dropped, and the
  // operation still reads as done.
  {
    EngineLoop engine;
    WebRequestOptions o;
    o.url = server.Url("/hello");
    op = WebRequest::SendAsync(o, [](const WebResponse&) { ADD_FAILURE() << "completion after the engine ended"; });
    // Waits without stepping. The transfer finishes on its own, but its completion needs a frame
    // that never comes, so Done() is still false when the engine ends.
    for (int i = 0; i < 500 && EngineLoop::PendingAsyncWork() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(op->Done());
  }
  EXPECT_TRUE(op->Done());
  // The callback is dropped, but the response it would have been given is kept.
  EXPECT_EQ(op->Response().status, 200);
}

TEST(ThreadPoolTest, RunsEveryItemAndCarriesResultsAndErrors) {
  ThreadPool pool(3);
  std::atomic<int> sum{0};
  for (int i = 1; i <= 1000; ++i) pool.Submit([&sum, i] { sum += i; });
  pool.WaitIdle();
  // 1000 * 1001 / 2.
  EXPECT_EQ(sum.load(), 500500);
  auto answer = pool.Run([] { return 42; });
  EXPECT_EQ(answer.get(), 42);
  // The exception is caught on the worker and thrown again by get() on this thread.
  auto failure = pool.Run([]() -> int { throw std::runtime_error("work failed"); });
  EXPECT_THROW(failure.get(), std::runtime_error);
  // The destructor finishes what was queued.
  std::atomic<int> late{0};
  {
    ThreadPool small(1);
    // One thread cannot have run all 50 when the block ends, or need not have, so the count relies
    // on the destructor draining the queue. The counter is declared outside the block because the
    // workers use it until then.
    for (int i = 0; i < 50; ++i) small.Submit([&late] { ++late; });
  }
  EXPECT_EQ(late.load(), 50);
}

}  // namespace
}  // namespace corvid
