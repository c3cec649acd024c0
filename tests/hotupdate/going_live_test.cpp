// The nginx cache rules that README's "Going live" gives a studio (the suite's
// nginx runs with them): what a publish changes is cached briefly, archives
// for a year, and ranges are served so downloads resume.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/http_fixtures.h"

namespace corvid::test {
namespace {

std::string Answer(const std::string& url, const std::string& extra_headers = {}) {
  const size_t host = url.find("//") + 2, path = url.find('/', host);
  const uint16_t port = static_cast<uint16_t>(std::stoi(url.substr(url.find(':', host) + 1)));
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    const std::string request =
        "GET " + url.substr(path) + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + extra_headers + "\r\n";
    (void)!::write(fd, request.data(), request.size());
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) answer.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return answer;
}

TEST(GoingLive, ListsAreCachedBrieflyArchivesForAYearAndRangesResume) {
  NginxServer nginx;
  ASSERT_TRUE(nginx.Running()) << nginx.ErrorLog();
  std::filesystem::create_directories(nginx.Root() + "/patch/android");
  std::ofstream(nginx.Root() + "/version.txt") << "1.0.0\n1.0.1\n";
  std::ofstream(nginx.Root() + "/1_config.dis") << "{}";
  std::ofstream(nginx.Root() + "/patch/android/patch_fw_1.0.0_1.0.1.zip") << "0123456789";
  struct Case {
    const char* path;
    const char* cache;
  } cases[] = {
      {"version.txt", "Cache-Control: public, max-age=60\r\n"},
      {"1_config.dis", "Cache-Control: public, max-age=60\r\n"},
      {"patch/android/patch_fw_1.0.0_1.0.1.zip", "Cache-Control: public, max-age=31536000, immutable\r\n"},
  };
  for (const auto& c : cases) {
    const std::string answer = Answer(nginx.Url(c.path));
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << c.path << "\n" << answer;
    EXPECT_NE(answer.find(c.cache), std::string::npos) << c.path << "\n" << answer;
  }
  const std::string part = Answer(nginx.Url("patch/android/patch_fw_1.0.0_1.0.1.zip"), "Range: bytes=4-\r\n");
  EXPECT_EQ(part.rfind("HTTP/1.1 206", 0), 0u) << part;
  EXPECT_EQ(part.substr(part.find("\r\n\r\n") + 4), "456789");
}

}  // namespace
}  // namespace corvid::test
