// The development content server of `corvid serve`, spoken to with the
// engine's web requests and raw sockets.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "devtools/content_server.h"
#include "support/temp_dir.h"
#include "support/http_fixtures.h"
#include "platform/io/web_request.h"

namespace corvid {
namespace {

// Sends `request` as it is and returns everything the server answers until it closes.
std::string RawExchange(uint16_t port, const std::string& request) {
  // The caller gets one string holding every answer of the connection, heads and bodies together,
  // so the tests pick it apart by searching for CRLF.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return "";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string reply;
  char buf[4096];
  // recv gives 0 when the server closes and -1 on an error, and either ends the loop. There is no
  // time limit, so the last request sent must make the server close: callers put "Connection:
  // close" on it, or send something malformed that is answered with a 400.
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return reply;
}

// Gives each test its own temporary folder and a running server whose root is the www folder
// inside it. Members are destroyed in reverse order, so server_ goes before dir_, and the folder
// outlives the server that reads from it.
class ContentServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteFile(dir_.File("www/android/patch_fw_1.0.0_1.0.1.zip"), body_);
    test::WriteFile(dir_.File("secret.txt"), "outside");
    // The link's own path lies inside the root while its target lies outside, so a check of the
    // request path alone would let it through.
    std::filesystem::create_symlink(dir_.File("secret.txt"), dir_.File("www/link.txt"));
    HotUpdate::ContentServer::Options options;
    options.root = dir_.File("www");
    options.log_requests = false;
    server_ = std::make_unique<HotUpdate::ContentServer>(options);
    // The port is known only from the started server, so Url and the raw requests ask it for the
    // address. A failed assertion here makes gtest skip the test body.
    const Status started = server_->Start();
    ASSERT_TRUE(started) << started.error();
  }
  // Nothing is put between the two parts, so `path` must bring its leading slash.
  std::string Url(const std::string& path) { return server_->BaseUrl() + path; }

  test::TempDir dir_;
  // Offsets 0 to 2999 are 'a' and 3000 to 4999 are 'b'. Expected lengths and ranges below (5000,
  // "1000-4999", "bb") follow from this, so a change here must be carried through to them.
  std::string body_ = std::string(3000, 'a') + std::string(2000, 'b');
  std::unique_ptr<HotUpdate::ContentServer> server_;
};

TEST_F(ContentServerTest, RangedGetAndHead) {
  WebRequestOptions get;
  get.url = Url("/android/patch_fw_1.0.0_1.0.1.zip");
  // No second value means up to the end: 1000 to 4999, which is 4000 bytes.
  get.range = std::make_pair(uint64_t{1000}, std::nullopt);
  WebResponse r = WebRequest::Send(get);
  EXPECT_EQ(r.status, 206);
  EXPECT_EQ(r.body, body_.substr(1000));
  EXPECT_EQ(r.Header("Content-Range"), "bytes 1000-4999/5000");

  // Both ends are inclusive, as in the HTTP header: 10 to 19 is ten bytes, hence substr(10, 10).
  get.range = std::make_pair(uint64_t{10}, std::optional<uint64_t>(19));
  r = WebRequest::Send(get);
  EXPECT_EQ(r.status, 206);
  EXPECT_EQ(r.body, body_.substr(10, 10));

  // HEAD reports the full length of 5000 without a body, and announces that ranges can be asked
  // for.
  r = WebRequest::Head(Url("/android/patch_fw_1.0.0_1.0.1.zip"), 5);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.ContentLength(), 5000u);
  EXPECT_EQ(r.Header("Accept-Ranges"), "bytes");

  r = WebRequest::Get(Url("/android/patch_fw_1.0.0_1.0.1.zip"), 5);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, body_);
}

TEST_F(ContentServerTest, StatusCodesAndConfinement) {
  struct Case {
    std::string request;
    const char* status_line;
  };
  const std::string file = "/android/patch_fw_1.0.0_1.0.1.zip";
  // A folder is a 404, not a listing, and a way out of the root is a 403 whether it is spelled
  // "..", percent-encoded or hidden in a link. With 5000 bytes the last position is 4999, so
  // "5000-" cannot be met, while "-10" means the last ten bytes and one longer than the file is
  // still partial content. Several ranges in one request are answered with the whole file.
  const Case cases[] = {
      {"GET /missing.zip HTTP/1.1\r\nConnection: close\r\n\r\n", "HTTP/1.1 404 Not Found"},
      {"GET /android HTTP/1.1\r\nConnection: close\r\n\r\n", "HTTP/1.1 404 Not Found"},
      {"GET /../secret.txt HTTP/1.1\r\nConnection: close\r\n\r\n", "HTTP/1.1 403 Forbidden"},
      {"GET /android/%2e%2e/%2e%2e/secret.txt HTTP/1.1\r\nConnection: close\r\n\r\n", "HTTP/1.1 403 Forbidden"},
      {"GET /link.txt HTTP/1.1\r\nConnection: close\r\n\r\n", "HTTP/1.1 403 Forbidden"},
      {"GET " + file + " HTTP/1.1\r\nRange: bytes=5000-\r\nConnection: close\r\n\r\n", "HTTP/1.1 416 Range Not Satisfiable"},
      {"GET " + file + " HTTP/1.1\r\nRange: bytes=-10\r\nConnection: close\r\n\r\n", "HTTP/1.1 206 Partial Content"},
      {"GET " + file + " HTTP/1.1\r\nRange: bytes=0-1,5-6\r\nConnection: close\r\n\r\n", "HTTP/1.1 200 OK"},
      {"POST " + file + " HTTP/1.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
      {"GARBAGE\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"GET /%zz HTTP/1.1\r\nConnection: close\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      // The unit is case-insensitive; a first position past 64 bits is still past the end.
      {"GET " + file + " HTTP/1.1\r\nRange: Bytes=0-1\r\nConnection: close\r\n\r\n", "HTTP/1.1 206 Partial Content"},
      {"GET " + file + " HTTP/1.1\r\nRange: bytes=99999999999999999999-\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 416 Range Not Satisfiable"},
      {"GET " + file + " HTTP/1.1\r\nRange: bytes=-99999999999999999999\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 206 Partial Content"},
      // A head past the limit is refused even when it arrives in one read.
      {"GET " + file + " HTTP/1.1\r\nX-Long: " + std::string(20000, 'a') + "\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large"},
  };
  for (const auto& c : cases) {
    // Each case has a connection of its own, so a request that makes the server hang up cannot
    // disturb the next one.
    const std::string reply = RawExchange(server_->Port(), c.request);
    // Without any CRLF, find gives npos and the whole reply is compared, so an empty answer fails
    // here and prints its request.
    EXPECT_EQ(reply.substr(0, reply.find("\r\n")), c.status_line) << c.request;
    // "outside" is the whole text of secret.txt, so it must not turn up in any reply, whatever the
    // status line says.
    EXPECT_EQ(reply.find("outside"), std::string::npos);
  }
  // Two requests on one connection: keep-alive works.
  const std::string two = RawExchange(server_->Port(), "HEAD " + file + " HTTP/1.1\r\n\r\nGET " + file +
                                                           " HTTP/1.1\r\nRange: bytes=4998-\r\nConnection: close\r\n\r\n");
  // The ranged GET is answered with 206, so a 200 in the reply can only be the HEAD's. This shows
  // that both requests were answered.
  EXPECT_NE(two.find("HTTP/1.1 200 OK"), std::string::npos);
  EXPECT_EQ(two.substr(two.size() - 2), "bb");
  EXPECT_NE(two.find("Content-Range: bytes 4998-4999/5000"), std::string::npos);
}

// Returns the value of the first header called `name`, or "" if there is none. The CRLF in the
// search ties the name to the start of a line, so it is not found inside another header. The match
// is case-sensitive.
std::string HeaderValue(const std::string& reply, const std::string& name) {
  const size_t at = reply.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  // The 4 counts the CRLF before the name and the ": " after it. For "ETag" found at 15, the value
  // starts at 15 + 4 + 4 = 23.
  const size_t start = at + name.size() + 4;
  return reply.substr(start, reply.find("\r\n", start) - start);
}

// A resumed download must not splice a changed file: a range is honoured
// only with the validator of the file as it is now.
TEST_F(ContentServerTest, ValidatorsDecideRangesAndNotModified) {
  const std::string file = "/android/patch_fw_1.0.0_1.0.1.zip";
  const std::string plain = RawExchange(server_->Port(), "GET " + file + " HTTP/1.1\r\nConnection: close\r\n\r\n");
  // The tag keeps its quotes, because the cases below paste it into headers unchanged and put W/
  // before it for the weak form.
  const std::string etag = HeaderValue(plain, "ETag");
  const std::string modified = HeaderValue(plain, "Last-Modified");
  ASSERT_EQ(etag.front(), '"');
  ASSERT_TRUE(modified.ends_with(" GMT")) << modified;
  struct Case {
    std::string headers;
    const char* status_line;
  };
  // A matching If-Range gives the range and any other gives the whole file. If-None-Match accepts
  // a list, the weak form and "*", and when it is present the date is ignored. Among the dates, 29
  // February exists in 2400, which divides by 400, but not in 2100, which divides only by 100. A
  // second of 60 is allowed as a leap second, and 61 is not.
  const Case cases[] = {
      {"Range: bytes=4998-\r\nIf-Range: " + etag, "HTTP/1.1 206 Partial Content"},
      {"Range: bytes=4998-\r\nIf-Range: " + modified, "HTTP/1.1 206 Partial Content"},
      {"Range: bytes=4998-\r\nIf-Range: \"another\"", "HTTP/1.1 200 OK"},
      {"Range: bytes=4998-\r\nIf-Range: Thu, 01 Jan 1970 00:00:00 GMT", "HTTP/1.1 200 OK"},
      {"If-None-Match: " + etag, "HTTP/1.1 304 Not Modified"},
      {"If-None-Match: \"x\", W/" + etag, "HTTP/1.1 304 Not Modified"},
      {"If-None-Match: *", "HTTP/1.1 304 Not Modified"},
      {"If-None-Match: \"x\"", "HTTP/1.1 200 OK"},
      {"If-Modified-Since: " + modified, "HTTP/1.1 304 Not Modified"},
      {"If-Modified-Since: Thu, 01 Jan 1970 00:00:00 GMT", "HTTP/1.1 200 OK"},
      {"If-None-Match: \"x\"\r\nIf-Modified-Since: " + modified, "HTTP/1.1 200 OK"},  // the tag decides
      // A date later than the file's is a 304 up to the last second of year 9999...
      {"If-Modified-Since: Fri, 31 Dec 9999 23:59:59 GMT", "HTTP/1.1 304 Not Modified"},
      {"If-Modified-Since: Sat, 29 Feb 2400 23:59:60 GMT", "HTTP/1.1 304 Not Modified"},
      // ...and a date with a field out of range is no date at all: the whole file.
      {"If-Modified-Since: Sun, 01 Jan -2147483648 00:00:00 GMT", "HTTP/1.1 200 OK"},
      {"If-Modified-Since: Sun, 01 Jan 2147483647 00:00:00 GMT", "HTTP/1.1 200 OK"},
      {"If-Modified-Since: Fri, 31 Dec 9999 24:00:00 GMT", "HTTP/1.1 200 OK"},
      {"If-Modified-Since: Fri, 31 Dec 9999 23:60:00 GMT", "HTTP/1.1 200 OK"},
      {"If-Modified-Since: Fri, 31 Dec 9999 23:59:61 GMT", "HTTP/1.1 200 OK"},
      {"If-Modified-Since: Mon, 29 Feb 2100 00:00:00 GMT", "HTTP/1.1 200 OK"},
      {"If-Modified-Since: Thu, 32 Dec 9999 00:00:00 GMT", "HTTP/1.1 200 OK"},
      {"If-Modified-Since: Thu, 00 Dec 9999 00:00:00 GMT", "HTTP/1.1 200 OK"},
      {"If-Modified-Since: Fri, 31 Dec 9999 23:59:59 UTC", "HTTP/1.1 200 OK"},
      {"If-Modified-Since: Fri, 31 Dec 9999 23:59:59 GMT trailing", "HTTP/1.1 200 OK"},
      {"If-Modified-Since: Fri, 31 Dez 9999 23:59:59 GMT", "HTTP/1.1 200 OK"},
      {"If-Modified-Since: Fri, +1 Dec 9999 23:59:59 GMT", "HTTP/1.1 200 OK"},
  };
  for (const auto& c : cases) {
    const std::string reply =
        RawExchange(server_->Port(), "GET " + file + " HTTP/1.1\r\n" + c.headers + "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(reply.substr(0, reply.find("\r\n")), c.status_line) << c.headers;
    // The body starts after the blank line, four characters on. If there is no blank line, npos +
    // 4 wraps to 3, and the min keeps the start inside a shorter reply so that substr does not
    // throw.
    const std::string body = reply.substr(std::min(reply.size(), reply.find("\r\n\r\n") + 4));
    // A range that is not honoured must bring all 5000 bytes, not the tail under a 200, and a 304
    // must bring no body.
    if (reply.rfind("HTTP/1.1 200", 0) == 0) {
      EXPECT_EQ(body, body_);
    } else if (reply.rfind("HTTP/1.1 304", 0) == 0) {
      EXPECT_EQ(body, "");
    }
  }
  // A changed file has another tag.
  test::WriteFile(dir_.File("www" + file), body_ + "more");
  // The rewritten file is four bytes longer, so its size differs even if the two writes come too
  // close together for their times to differ.
  const std::string changed = RawExchange(server_->Port(), "HEAD " + file + " HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_NE(HeaderValue(changed, "ETag"), etag);
}

// A root of "/" already ends in the separator, unlike other folders. The absolute path of the file
// serves directly as the request path.
TEST(ContentServer, ServesTheRootFolderOfTheMachine) {
  test::TempDir dir;
  test::WriteFile(dir.File("f.txt"), "hello");
  HotUpdate::ContentServer::Options options;
  options.root = "/";
  options.log_requests = false;
  HotUpdate::ContentServer server(options);
  ASSERT_TRUE(server.Start());
  const std::string reply = RawExchange(server.Port(), "GET " + dir.File("f.txt") + " HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(reply.substr(0, reply.find("\r\n")), "HTTP/1.1 200 OK");
  EXPECT_TRUE(reply.ends_with("hello"));
}

int Connect(uint16_t port, int receive_buffer = 0) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The size must be set before connect, because TCP settles its window scaling in the handshake.
  // Zero leaves the system's default.
  if (receive_buffer) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // This is an EXPECT because gtest's ASSERT macros return without a value and cannot be used in a
  // function that returns one. The caller closes the descriptor.
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  return fd;
}

// Reads until the server closes (or `limit` passes); the bytes read.
size_t DrainUntilClosed(int fd, std::chrono::seconds limit, bool* closed) {
  size_t total = 0;
  *closed = false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buf[65536];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    // The wait is cut into 100 ms pieces so that the deadline is looked at even when the server
    // sends nothing.
    if (::poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // An orderly close gives 0 and a reset gives -1, and both count as closed. If the deadline
    // passes first, `closed` stays false.
    if (n <= 0) {
      *closed = true;
      break;
    }
    total += static_cast<size_t>(n);
  }
  return total;
}

// 64 clients that send their head a byte at a time and 64 that never read
// their answer do not shut anyone else out, and lose their connections.
TEST(ContentServer, SlowAndNonReadingClientsDoNotShutOthersOut) {
  test::TempDir dir;
  // 8 MiB is meant to be more than the socket buffers take, so that the server's send stalls on a
  // client that does not read.
  const std::string big(8 << 20, 'z');
  test::WriteFile(dir.File("big.bin"), big);
  test::WriteFile(dir.File("small.txt"), "small");
  HotUpdate::ContentServer::Options options;
  options.root = dir.Path();
  options.log_requests = false;
  options.header_timeout_ms = 200;
  options.send_timeout_ms = 200;
  HotUpdate::ContentServer server(options);
  ASSERT_TRUE(server.Start());
  std::vector<int> slow, deaf;
  for (int i = 0; i < 64; ++i) {
    slow.push_back(Connect(server.Port()));
    ::send(slow.back(), "G", 1, MSG_NOSIGNAL);
    // The small receive buffer makes the unread answer back up into the server sooner.
    deaf.push_back(Connect(server.Port(), 4096));
    const std::string get = "GET /big.bin HTTP/1.1\r\n\r\n";
    ::send(deaf.back(), get.data(), get.size(), MSG_NOSIGNAL);
  }
  // By now 128 connections are open and none of them has been closed by the test, yet this request
  // must still get its answer.
  const std::string reply = RawExchange(server.Port(), "GET /small.txt HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(reply.substr(0, reply.find("\r\n")), "HTTP/1.1 200 OK");
  for (int fd : slow) {
    bool closed = false;
    // The head never gets past "G", so the connection ends with no answer at all: zero bytes, then
    // the close.
    EXPECT_EQ(DrainUntilClosed(fd, std::chrono::seconds(10), &closed), 0u);
    EXPECT_TRUE(closed);
    ::close(fd);
  }
  // Reset, not left to drain what it never reads: seen without reading.
  for (int fd : deaf) {
    // With no events asked for, poll still reports POLLERR and POLLHUP. Asking for POLLIN would
    // make it return at once for the unread data, which says nothing about a reset.
    pollfd p{fd, 0, 0};
    bool reset = false;
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         !reset && std::chrono::steady_clock::now() < deadline;)
      reset = ::poll(&p, 1, 100) > 0 && (p.revents & (POLLERR | POLLHUP));
    EXPECT_TRUE(reset);
    ::close(fd);
  }
}

// A rate is one link's: two downloads at once share it, headers and HEAD
// answers pass, and a body still being paced does not hold up Stop.
TEST(ContentServer, ARateIsOneLinkThatEveryAnswerShares) {
  test::TempDir dir;
  std::string one(60000, '\0'), two(60000, '\0');
  // The two files differ from the first byte on (0 against 1), so bytes that went to the wrong
  // connection show up in the comparison.
  for (size_t i = 0; i < one.size(); ++i) one[i] = static_cast<char>(i * 7), two[i] = static_cast<char>(i * 13 + 1);
  test::WriteFile(dir.File("one.bin"), one);
  test::WriteFile(dir.File("two.bin"), two);
  test::WriteFile(dir.File("big.bin"), std::string(1 << 20, 'b'));
  HotUpdate::ContentServer::Options options;
  options.root = dir.Path();
  options.log_requests = false;
  options.rate = 100000;
  HotUpdate::ContentServer server(options);
  ASSERT_TRUE(server.Start());
  const auto start = std::chrono::steady_clock::now();
  WebResponse a, b;
  // Each thread writes only its own response, and both are joined before either is read, so no
  // lock is needed.
  std::thread first([&] { a = WebRequest::Get(server.BaseUrl() + "/one.bin", 30); });
  std::thread second([&] { b = WebRequest::Get(server.BaseUrl() + "/two.bin", 30); });
  first.join();
  second.join();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(a.body, one);
  EXPECT_EQ(b.body, two);
  // 120,000 bytes at 100,000 a second, whatever the connections.
  EXPECT_GE(took, std::chrono::milliseconds(1150));
  // At this rate a body of 1,048,576 bytes would take over ten seconds, but a HEAD answer sends
  // none of it.
  EXPECT_EQ(WebRequest::Head(server.BaseUrl() + "/big.bin", 5).ContentLength(), uint64_t{1} << 20);

  const int fd = Connect(server.Port());
  const std::string get = "GET /big.bin HTTP/1.1\r\n\r\n";
  ::send(fd, get.data(), get.size(), MSG_NOSIGNAL);
  char buf[256];
  EXPECT_GT(::recv(fd, buf, sizeof buf, 0), 0);  // the answer has begun; ten seconds of it are left
  server.Stop();
  ::close(fd);
}

TEST(ContentServer, RefusesAMissingFolderAndStopsWithOpenConnections) {
  HotUpdate::ContentServer::Options options;
  options.root = "/nonexistent/folder";
  HotUpdate::ContentServer missing(options);
  // A bad root is reported by Start through its Status, not by the constructor.
  const Status refused = missing.Start();
  EXPECT_FALSE(refused);
  EXPECT_NE(refused.error().find("not a folder"), std::string::npos) << refused.error();

  test::TempDir dir;
  options.root = dir.Path();
  options.log_requests = false;
  HotUpdate::ContentServer server(options);
  ASSERT_TRUE(server.Start());
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(server.Port());
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  server.Stop();  // an idle connection does not hold it up
  ::close(fd);
}

// The subcommand itself, when the program has been built beside the tests.
TEST(CorvidServe, AnswersARangedGetAndAHead) {
  const std::string program = std::string(CORVID_BINARY_DIR) + "/bin/corvid";
  // Checked before the fork, so a program that was not built is named as such instead of showing
  // up as a child that exits with 127.
  ASSERT_EQ(::access(program.c_str(), X_OK), 0) << program << " is not built";
  test::TempDir dir;
  test::WriteFile(dir.File("www/version.txt"), "1.0.0\n1.0.1\n");
  const uint16_t port = test::FreePort();
  const std::string port_text = std::to_string(port);
  const std::string root = dir.File("www");
  const pid_t pid = ::fork();
  // The child asks for SIGTERM when its parent dies, so an aborted test run leaves no server
  // behind. The _exit is reached only if execl fails, and it skips the exit handlers and stream
  // buffers copied from the parent.
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::execl(program.c_str(), "corvid", "serve", root.c_str(), "--port", port_text.c_str(), "--quiet",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Waits up to about 3 seconds (300 times 10 ms) for the new process to listen. If it never does,
  // the requests below fail.
  for (int i = 0; i < 300 && !test::PortAccepts(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string url = "http://127.0.0.1:" + port_text + "/version.txt";
  WebRequestOptions get;
  get.url = url;
  // The first line, "1.0.0\n", is six bytes, so offset 6 starts the second one.
  get.range = std::make_pair(uint64_t{6}, std::nullopt);
  const WebResponse ranged = WebRequest::Send(get);
  const WebResponse head = WebRequest::Head(url, 5);
  ::kill(pid, SIGTERM);
  // Read as a wait status, -1 is not a normal exit, so a failed waitpid cannot pass for success.
  int status = -1;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(ranged.status, 206);
  EXPECT_EQ(ranged.body, "1.0.1\n");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.ContentLength(), 12u);
  // The program must catch SIGTERM and exit with 0. Death by the signal's default action would
  // make WIFEXITED false.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace corvid
