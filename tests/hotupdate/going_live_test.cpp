// The nginx cache rules that README's "Going live" gives a studio (the suite's
// nginx runs with them): what a publish changes is cached briefly, archives
// for a year, and ranges are served so downloads resume.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/http_fixtures.h"

namespace corvid::test {
namespace {

std::string Answer(const std::string& url, const std::string& extra_headers = {}) {
  const size_t host = url.find("//") + 2, path = url.find('/', host);
  const uint16_t port = static_cast<uint16_t>(std::stoi(url.substr(url.find(':', host) + 1)));
  return RawExchange(port, "GET " + url.substr(path) + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" +
                               extra_headers + "\r\n");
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
