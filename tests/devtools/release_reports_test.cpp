// The report store and its endpoints: what a post must look like to be kept,
// the bounds on senders, the figures read back, and a store gone bad costing
// the reports only, never the files.
#include "devtools/release_reports.h"

#include <sqlite3.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "devtools/content_server.h"
#include "platform/core/log.h"
#include "support/http_fixtures.h"
#include "support/temp_dir.h"


namespace corvid::HotUpdate {
namespace {

namespace fs = std::filesystem;

using test::TempDir;

// The pieces are joined as they are, with no escaping, so both arguments must already be fit to
// stand inside JSON. Several reports go in as one string with commas between them, and an empty
// string gives an empty list, which the store refuses.
std::string Post(const std::string& device, const std::string& reports) {
  return "{\"device\":\"" + device + "\",\"reports\":[" + reports + "]}";
}

// Thirty-two hex digits. Tests that need further devices replace the last one or two digits and
// keep the length, so that the ids still pass the store's check.
const std::string kDevice = "00112233445566778899aabbccddeeff";

// The rate and burst are set far above what these tests post, so that the bound on senders never
// decides a result by accident. The test of that bound lowers both values itself.
ReleaseReports::Options StoreAt(const std::string& path) {
  ReleaseReports::Options o;
  o.path = path;
  o.posts_a_second = 1000;
  o.burst = 1000;
  return o;
}

// The pointer returned points into the caller's vector, so keep the summary in a local variable
// for as long as the result is used. An unknown version gives null, which the tests check before
// they dereference.
const ReleaseReports::Release* Find(const std::vector<ReleaseReports::Release>& all, const std::string& v) {
  for (const auto& r : all)
    if (r.version == v) return &r;
  return nullptr;
}

// All rows go to one store, and the figures are read once after the last row. A refused post that
// left something behind under another version would therefore show up as a second release.
TEST(ReleaseReports, APostIsKeptWholeOrRefusedWhole) {
  TempDir dir;
  auto store = ReleaseReports::Open(StoreAt(dir.File("r.sqlite")));
  ASSERT_TRUE(store->Available());
  const std::string ok = R"({"kind":"succeeded","version":"1.0.1","from":"1.0.0","bytes":10,"seconds":1.5})";
  struct Case {
    const char* what;
    std::string body;
    int status;
  } cases[] = {
      {"a good post", Post(kDevice, ok), 202},
      {"not JSON", "{\"device\":", 400},
      {"no reports", Post(kDevice, ""), 400},
      {"a device id that is not a hex id", Post("Player Name", ok), 400},
      {"an unknown kind", Post(kDevice, R"({"kind":"hacked","version":"1.0.1"})"), 400},
      {"a version that is no version", Post(kDevice, R"({"kind":"started","version":"<script>"})"), 400},
      {"negative bytes", Post(kDevice, R"({"kind":"succeeded","version":"1.0.1","bytes":-1})"), 400},
      {"a good report beside a bad one", Post(kDevice, ok + "," + R"({"kind":"failed","version":"x"})"), 400},
      {"a body past the bound", Post(kDevice, ok + "," + std::string(70000, ' ') + ok), 413},
      {"an id that is no text", Post(kDevice, R"({"kind":"started","version":"1.0.1","id":7})"), 400},
      {"an empty id", Post(kDevice, R"({"kind":"started","version":"1.0.1","id":""})"), 400},
      {"an id past its bound", Post(kDevice, R"({"kind":"started","version":"1.0.1","id":")" + std::string(65, 'a') + "\"}"), 400},
  };
  // The body past the bound is still valid JSON, since blanks between list items are allowed. Its
  // 413 is thus owed to its size alone, while the faulty contents in the other rows give 400.
  for (const auto& c : cases) EXPECT_EQ(store->Submit(c.body, "127.0.0.1"), c.status) << c.what;
  // Submit can answer 202 before a report has reached the database, so the figures are read only
  // after Flush.
  store->Flush();
  const auto all = store->Summary();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].succeeded, 1) << "only the one good post counts";
}

TEST(ReleaseReports, FiguresPerRelease) {
  TempDir dir;
  auto store = ReleaseReports::Open(StoreAt(dir.File("r.sqlite")));
  // Four devices reach 1.0.2 (one of them twice), with update times 1, 2, 3, 10.
  const double seconds[] = {1, 2, 3, 10};
  for (int i = 0; i < 4; ++i) {
    // Thirty digits of the common id, a zero and the loop index make 32 digits again: four
    // different devices, ending in 00 to 03.
    const std::string device = kDevice.substr(0, 30) + "0" + std::to_string(i);
    // std::to_string writes a double with six decimals, so 1 becomes 1.000000, which is still a
    // JSON number.
    const std::string s = std::to_string(seconds[i]);
    ASSERT_EQ(store->Submit(Post(device, R"({"kind":"started","version":"1.0.2"},)"
                                         R"({"kind":"succeeded","version":"1.0.2","bytes":)" +
                                             std::to_string(100 * (i + 1)) + ",\"seconds\":" + s + "}," +
                                             R"({"kind":"launched","version":"1.0.2"})"),
                            "127.0.0.1"),
              202);
  }
  // This device ends in ff and so is none of the four above. Its failures are grouped by code and
  // step together: 7 with patch twice, 2 with download once, the larger group first.
  ASSERT_EQ(store->Submit(Post(kDevice, R"({"kind":"failed","version":"1.0.10","code":"7","step":"patch"},)"
                                        R"({"kind":"failed","version":"1.0.10","code":"7","step":"patch"},)"
                                        R"({"kind":"failed","version":"1.0.10","code":"2","step":"download"},)"
                                        R"({"kind":"rolled_back","version":"1.0.10","from":"1.0.2"})"),
                          "127.0.0.1"),
            202);
  store->Flush();
  const auto all = store->Summary();
  ASSERT_EQ(all.size(), 2u);
  // Compared as text, 1.0.10 would come first, because the character 1 sorts before 2.
  EXPECT_EQ(all[0].version, "1.0.2") << "versions compare as numbers: 1.0.2 before 1.0.10";
  const auto* r = Find(all, "1.0.2");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->reached, 4) << "a device that succeeded and launched counts once";
  EXPECT_EQ(r->attempts, 4);
  // With an even count the median is the mean of the two middle values: of 1, 2, 3 and 10 that is
  // (2 + 3) / 2 = 2.5, where a plain average would give 4. The bytes 100, 200, 300 and 400 give
  // (200 + 300) / 2 = 250.
  EXPECT_DOUBLE_EQ(r->median_seconds, 2.5);
  EXPECT_DOUBLE_EQ(r->median_bytes, 250);
  ASSERT_EQ(r->adoption.size(), 1u);
  EXPECT_EQ(r->adoption[0].clients, 4);
  const auto* bad = Find(all, "1.0.10");
  ASSERT_NE(bad, nullptr);
  ASSERT_EQ(bad->failures.size(), 2u);
  EXPECT_EQ(bad->failures[0].code, "7");
  EXPECT_EQ(bad->failures[0].step, "patch");
  EXPECT_EQ(bad->failures[0].count, 2);
  EXPECT_EQ(bad->rolled_back, 1);
  // Failing on a release or rolling back from it does not count as having reached it.
  EXPECT_EQ(bad->reached, 0);

  const std::string json = ReleasesJson(all);
  EXPECT_NE(json.find("\"median_seconds\": 2.5"), std::string::npos) << json;
  const std::string page = ReleasesPage(all);
  EXPECT_NE(page.find("data-version=\"1.0.10\""), std::string::npos);
  EXPECT_EQ(page.find("<script src"), std::string::npos);
  // The first "http" of the page has to be the SVG namespace, a name that browsers do not fetch.
  // An address placed before it would make the two positions differ.
  EXPECT_EQ(page.find("http"), page.find("http://www.w3.org/2000/svg")) << "nothing fetched from elsewhere";
}

// A report is recognised by its device and its id together. The same id from another device is a
// new report, and reports without an id are counted every time.
TEST(ReleaseReports, AReportSentAgainCountsOnceOnItsDevice) {
  TempDir dir;
  auto store = ReleaseReports::Open(StoreAt(dir.File("r.sqlite")));
  // Changing the last digit gives a second valid device id.
  const std::string other = kDevice.substr(0, 31) + "0";
  auto named = [](const char* kind, const char* id) {
    return std::string(R"({"kind":")") + kind + R"(","version":"1.0.3","from":"1.0.1","id":")" + id + "\"}";
  };
  const std::string first = named("rolled_back", "a1") + "," + named("started", "a2");
  // The client never saw the answer to the first post: the next start sends
  // the same reports again, with one recorded since; a repeat inside one post
  // and a post from before reports were named count as they always did.
  for (const std::string& body :
       {Post(kDevice, first), Post(kDevice, first + "," + named("started", "a3")),
        Post(kDevice, named("rolled_back", "a4") + "," + named("rolled_back", "a4")), Post(other, first),
        Post(kDevice, R"({"kind":"started","version":"1.0.3"})"), Post(kDevice, R"({"kind":"started","version":"1.0.3"})")})
    ASSERT_EQ(store->Submit(body, "127.0.0.1"), 202) << body;
  store->Flush();
  const auto all = store->Summary();
  const auto* r = Find(all, "1.0.3");
  ASSERT_NE(r, nullptr);
  // Five rolled_back reports were sent. The second a1 and the second a4 of the first device drop
  // out, which leaves three.
  EXPECT_EQ(r->rolled_back, 3) << "a1 and a4 of the device, a1 of the other device";
  // Six started reports were sent, and the repeat of a2 in the second post is the one that drops
  // out.
  EXPECT_EQ(r->attempts, 5) << "a2 and a3 of the device, a2 of the other, two unnamed";
  // The names outlive the store's connection: a repeat after a restart still counts once.
  store.reset();
  // The first store is closed by the reset before this call. Assigning alone would run Open first,
  // and two stores would hold the same file for a moment.
  store = ReleaseReports::Open(StoreAt(dir.File("r.sqlite")));
  // This post holds nothing but repeats and is still answered 202: a known report is no error to
  // the sender.
  ASSERT_EQ(store->Submit(Post(kDevice, first), "127.0.0.1"), 202);
  store->Flush();
  const auto again = store->Summary();
  ASSERT_NE(Find(again, "1.0.3"), nullptr);
  EXPECT_EQ(Find(again, "1.0.3")->rolled_back, 3);
}

// The allowance is kept per sender address. A burst of 3 passes at once, and at one post a second
// the loop may earn one more while it runs, hence at most 4 accepted and at least 50 - 4 = 46
// limited.
TEST(ReleaseReports, OneSenderIsHeldToItsRateOthersAreNot) {
  TempDir dir;
  auto o = StoreAt(dir.File("r.sqlite"));
  o.posts_a_second = 1;
  o.burst = 3;
  auto store = ReleaseReports::Open(o);
  const std::string body = Post(kDevice, R"({"kind":"started","version":"1.0.1"})");
  int accepted = 0, limited = 0;
  // The conditional picks one of the two counters and the increment applies to it. Any answer
  // other than 202 counts as limited.
  for (int i = 0; i < 50; ++i) (store->Submit(body, "10.1.1.1") == 202 ? accepted : limited)++;
  EXPECT_LE(accepted, 4);
  EXPECT_GE(limited, 46);
  EXPECT_EQ(store->Submit(body, "10.1.1.2"), 202) << "another address has its own allowance";
}

TEST(ReleaseReports, AStoreThatIsNotADatabaseRefusesReportsAndSaysSoOnce) {
  TempDir dir;
  const std::string path = dir.File("r.sqlite");
  // The temporary stream is destroyed at the end of this statement, so the bytes are on file
  // before the store opens it.
  std::ofstream(path) << std::string(4096, 'x');
  std::vector<std::string> errors;
  std::mutex m;
  // Subscribing comes before Open so that a line logged while opening is caught too. The callback
  // refers to the local vector and mutex, so it must be unsubscribed before they go out of scope.
  const int id = Log::Subscribe([&](LogLevel level, std::string_view line) {
    std::lock_guard<std::mutex> lock(m);
    if (level == LogLevel::Error) errors.emplace_back(line);
  });
  {
    // Open hands back a usable object even when the file is no database, and the state shows in
    // Available. The inner block destroys the store while the log is still being watched, so lines
    // from its destructor would be counted as well.
    auto store = ReleaseReports::Open(StoreAt(path));
    EXPECT_FALSE(store->Available());
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(store->Submit(Post(kDevice, R"({"kind":"started","version":"1.0.1"})"), "127.0.0.1"), 503);
    EXPECT_TRUE(store->Summary().empty());
  }
  Log::Unsubscribe(id);
  // One failed opening and five refused posts add up to a single error line.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(path), std::string::npos) << errors[0];
}

// A raw HTTP exchange over loopback: the status code of the answer, and its body.
std::pair<int, std::string> Exchange(uint16_t port, const std::string& request) {
  const std::string answer = test::RawExchange(port, request);
  // A status line such as "HTTP/1.1 202" has 12 characters: nine up to and including the blank,
  // then the three digits read below. A shorter answer has no status and gives -1.
  if (answer.size() < 12) return {-1, answer};
  // The first empty line ends the headers, and the body starts four characters after that
  // position. Without an empty line the body is returned as empty.
  const size_t body = answer.find("\r\n\r\n");
  return {std::stoi(answer.substr(9, 3)), body == std::string::npos ? "" : answer.substr(body + 4)};
}

std::string PostRequest(const std::string& path, const std::string& body) {
  return "POST " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(ReleaseReports, TheServerTakesReportsAnswersTheDashboardAndKeepsServingFiles) {
  // The same requests run against a good and a broken store, so the expectations that do not
  // depend on broken_store show what the server must keep doing either way.
  for (const bool broken_store : {false, true}) {
    SCOPED_TRACE(broken_store ? "a store that is not a database" : "a good store");
    TempDir dir;
    fs::create_directories(dir.File("tree"));
    std::ofstream(dir.File("tree/version.txt")) << "1.0.0\n1.0.1\n";
    std::ofstream(dir.File("tree/1_config.dis"))
        << R"({"default": {"rollout_version": "1.0.1", "rollout_percent": "20", "withdrawn_versions": ["1.0.0"]}})";
    if (broken_store) std::ofstream(dir.File("r.sqlite")) << std::string(4096, 'x');
    auto store = ReleaseReports::Open(StoreAt(dir.File("r.sqlite")));
    ContentServer::Options o;
    o.root = dir.File("tree");
    o.log_requests = false;
    // The server gets a plain pointer. The store is declared before the server and therefore
    // destroyed after it, an order that has to stay.
    o.reports = store.get();
    ContentServer server(o);
    ASSERT_TRUE(server.Start());

    const auto posted = Exchange(server.Port(), PostRequest("/_reports", Post(kDevice, R"({"kind":"launched","version":"1.0.1"})")));
    EXPECT_EQ(posted.first, broken_store ? 503 : 202);
    // With a broken store even a malformed post gets 503 and not 400: whether the store is
    // available is settled before the body is judged.
    EXPECT_EQ(Exchange(server.Port(), PostRequest("/_reports", "[1,2")).first, broken_store ? 503 : 400);
    EXPECT_EQ(Exchange(server.Port(), PostRequest("/version.txt", "x")).first, 405) << "files take no posts";
    store->Flush();
    const auto page = Exchange(server.Port(), "GET /_releases HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(page.first, 200);
    EXPECT_NE(page.second.find("<h1>Releases</h1>"), std::string::npos);
    if (!broken_store) {
      // The device sent no succeeded report here. A launched report alone is enough to count it as
      // having reached the release.
      EXPECT_NE(page.second.find("<td class=\"reached\">1</td>"), std::string::npos) << page.second;
      EXPECT_NE(page.second.find("20 %"), std::string::npos) << "the roll-out share from the tree";
    }
    const auto file = Exchange(server.Port(), "GET /version.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(file.first, 200);
    EXPECT_EQ(file.second, "1.0.0\n1.0.1\n");
  }
}

}  // namespace
}  // namespace corvid::HotUpdate

namespace corvid::HotUpdate {
namespace {

// The store is opened before the lock is taken, so the lock meets its writes and not its opening.
TEST(ReleaseReports, ALockedDatabaseCostsTheReportsWhileItIsLockedAndSaysSoOnce) {
  TempDir dir;
  const std::string path = dir.File("r.sqlite");
  auto store = ReleaseReports::Open(StoreAt(path));
  std::vector<std::string> errors;
  std::mutex m;
  const int id = Log::Subscribe([&](LogLevel level, std::string_view line) {
    std::lock_guard<std::mutex> lock(m);
    if (level == LogLevel::Error) errors.emplace_back(line);
  });
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  // An exclusive transaction on a second connection keeps the store from writing until the COMMIT
  // below.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  for (int i = 0; i < 2; ++i) {  // two batches lost: one line
    // The answer is 202 although nothing can be written now: accepting a report and storing it are
    // separate steps, and a sender does not learn of a failed write.
    EXPECT_EQ(store->Submit(Post(kDevice, R"({"kind":"started","version":"1.0.1"})"), "127.0.0.1"), 202);
    // Flushing inside the loop makes each report a batch of its own, so that two separate writes
    // fail.
    store->Flush();
  }
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(store->Available()) << "a lock passes";
  EXPECT_EQ(store->Submit(Post(kDevice, R"({"kind":"started","version":"1.0.1"})"), "127.0.0.1"), 202);
  store->Flush();
  Log::Unsubscribe(id);
  ASSERT_EQ(store->Summary().size(), 1u);
  // Three reports were accepted and one is counted. The two lost batches are not tried again once
  // the lock is gone.
  EXPECT_EQ(store->Summary()[0].attempts, 1) << "the report after the lock is kept";
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("locked"), std::string::npos) << errors[0];
}

}  // namespace
}  // namespace corvid::HotUpdate
