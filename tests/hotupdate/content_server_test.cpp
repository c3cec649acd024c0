// The development content server of `corvid serve`, spoken to with the
// engine's web requests and raw sockets.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "hotupdate/content_server.h"
#include "hotupdate_test_support.h"
#include "http_fixtures.h"
#include "platform/web_request.h"

namespace corvid {
namespace {

// Sends `request` as it is and returns everything the server answers until it closes.
std::string RawExchange(uint16_t port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return "";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string reply;
  char buf[4096];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return reply;
}

class ContentServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteFile(dir_.File("www/android/patch_fw_1.0.0_1.0.1.zip"), body_);
    test::WriteFile(dir_.File("secret.txt"), "outside");
    std::filesystem::create_symlink(dir_.File("secret.txt"), dir_.File("www/link.txt"));
    HotUpdate::ContentServer::Options options;
    options.root = dir_.File("www");
    options.log_requests = false;
    server_ = std::make_unique<HotUpdate::ContentServer>(options);
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
  }
  std::string Url(const std::string& path) { return server_->BaseUrl() + path; }

  test::TempDir dir_;
  std::string body_ = std::string(3000, 'a') + std::string(2000, 'b');
  std::unique_ptr<HotUpdate::ContentServer> server_;
};

TEST_F(ContentServerTest, RangedGetAndHead) {
  WebRequestOptions get;
  get.url = Url("/android/patch_fw_1.0.0_1.0.1.zip");
  get.range = std::make_pair(uint64_t{1000}, std::nullopt);
  WebResponse r = WebRequest::Send(get);
  EXPECT_EQ(r.status, 206);
  EXPECT_EQ(r.body, body_.substr(1000));
  EXPECT_EQ(r.Header("Content-Range"), "bytes 1000-4999/5000");

  get.range = std::make_pair(uint64_t{10}, std::optional<uint64_t>(19));
  r = WebRequest::Send(get);
  EXPECT_EQ(r.status, 206);
  EXPECT_EQ(r.body, body_.substr(10, 10));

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
  };
  for (const auto& c : cases) {
    const std::string reply = RawExchange(server_->Port(), c.request);
    EXPECT_EQ(reply.substr(0, reply.find("\r\n")), c.status_line) << c.request;
    EXPECT_EQ(reply.find("outside"), std::string::npos);
  }
  // Two requests on one connection: keep-alive works.
  const std::string two = RawExchange(server_->Port(), "HEAD " + file + " HTTP/1.1\r\n\r\nGET " + file +
                                                           " HTTP/1.1\r\nRange: bytes=4998-\r\nConnection: close\r\n\r\n");
  EXPECT_NE(two.find("HTTP/1.1 200 OK"), std::string::npos);
  EXPECT_EQ(two.substr(two.size() - 2), "bb");
  EXPECT_NE(two.find("Content-Range: bytes 4998-4999/5000"), std::string::npos);
}

TEST(ContentServer, RefusesAMissingFolderAndStopsWithOpenConnections) {
  HotUpdate::ContentServer::Options options;
  options.root = "/nonexistent/folder";
  HotUpdate::ContentServer missing(options);
  std::string error;
  EXPECT_FALSE(missing.Start(&error));
  EXPECT_NE(error.find("not a folder"), std::string::npos);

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
  ASSERT_EQ(::access(program.c_str(), X_OK), 0) << program << " is not built";
  test::TempDir dir;
  test::WriteFile(dir.File("www/version.txt"), "1.0.0\n1.0.1\n");
  const uint16_t port = test::FreePort();
  const std::string port_text = std::to_string(port);
  const std::string root = dir.File("www");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::execl(program.c_str(), "corvid", "serve", root.c_str(), "--port", port_text.c_str(), "--quiet",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  for (int i = 0; i < 300 && !test::PortAccepts(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string url = "http://127.0.0.1:" + port_text + "/version.txt";
  WebRequestOptions get;
  get.url = url;
  get.range = std::make_pair(uint64_t{6}, std::nullopt);
  const WebResponse ranged = WebRequest::Send(get);
  const WebResponse head = WebRequest::Head(url, 5);
  ::kill(pid, SIGTERM);
  int status = -1;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(ranged.status, 206);
  EXPECT_EQ(ranged.body, "1.0.1\n");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.ContentLength(), 12u);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace corvid
