// The client's update reports: the roll-out bucket, and reports that reach a
// real report server, survive a server that is down, stay bounded, and count
// once when sent again after their answer was lost.
#include "hotupdate/update_reports.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "devtools/content_server.h"
#include "devtools/release_reports.h"
#include "support/temp_dir.h"
#include "support/http_fixtures.h"
#include "platform/app/application.h"
#include "platform/data/json_document.h"
#include "platform/io/preferences.h"

namespace corvid::HotUpdate {
namespace {

TEST(RolloutBucket, AShareSamplesThatShareStablyAndEachVersionAnew) {
  int in20 = 0, in50 = 0, both_versions = 0, left_when_raised = 0;
  const int n = 10000;
  for (int i = 0; i < n; ++i) {
    char device[40];
    std::snprintf(device, sizeof device, "%032x", i * 7919);
    const bool a = InRollout(device, "1.0.1", 20);
    const bool b = InRollout(device, "1.0.1", 50);
    in20 += a;
    in50 += b;
    left_when_raised += a && !b;
    both_versions += a && InRollout(device, "1.0.2", 20);
  }
  EXPECT_NEAR(in20, n * 0.2, n * 0.02);
  EXPECT_NEAR(in50, n * 0.5, n * 0.02);
  EXPECT_EQ(left_when_raised, 0) << "a client inside a share stays inside as it grows";
  EXPECT_NEAR(both_versions, n * 0.04, n * 0.015) << "each release draws its own sample";
  EXPECT_TRUE(InRollout("00", "1.0.1", 100));
  EXPECT_FALSE(InRollout("00", "1.0.1", 0));
}

class UpdateReportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application::SetPersistentDataPath(dir_.File("persistent"));
    Preferences::CloseDefault();
    UpdateReports::Instance().Reset();
  }
  void TearDown() override {
    UpdateReports::Instance().Reset();
    Preferences::CloseDefault();
  }
  // A report server on loopback, with its store.
  struct Server {
    std::unique_ptr<ReleaseReports> store;
    std::unique_ptr<ContentServer> http;
    explicit Server(const std::string& dir) {
      std::filesystem::create_directories(dir + "/tree");
      ReleaseReports::Options r;
      r.path = dir + "/reports.sqlite";
      store = ReleaseReports::Open(r);
      ContentServer::Options o;
      o.root = dir + "/tree";
      o.log_requests = false;
      o.reports = store.get();
      http = std::make_unique<ContentServer>(o);
      http->Start();
    }
    int64_t Count(const std::string& version, int64_t ReleaseReports::Release::*field) {
      store->Flush();
      for (const auto& r : store->Summary())
        if (r.version == version) return r.*field;
      return 0;
    }
  };
  // The reports the preference store holds for the next start.
  static size_t KeptInTheStore() {
    const auto doc = JsonDocument::TryParse(Preferences::Default().GetString(UpdateReports::kStoreKey));
    return doc && doc->Root().IsArray() ? doc->Root().Size() : 0;
  }
  test::TempDir dir_;
};

TEST_F(UpdateReportsTest, ReportsReachTheServerWithTheDeviceIdAndNothingIsKeptAfterwards) {
  Server server(dir_.File("server"));
  auto& reports = UpdateReports::Instance();
  reports.Configure(server.http->BaseUrl() + "/_reports");
  reports.Record({"started", "1.0.1", "1.0.0"});
  reports.Record({"succeeded", "1.0.1", "1.0.0", 4096, 1.25});
  reports.Record({"launched", "1.0.1"});
  for (int i = 0; i < 500 && reports.Pending() > 0; ++i) {
    reports.Drain();
    reports.Send();
  }
  EXPECT_EQ(reports.Pending(), 0u);
  EXPECT_EQ(server.Count("1.0.1", &ReleaseReports::Release::reached), 1);
  EXPECT_EQ(server.Count("1.0.1", &ReleaseReports::Release::attempts), 1);
  EXPECT_EQ(DeviceId(), DeviceId()) << "the id is made once";
  EXPECT_EQ(DeviceId().size(), 32u);
}

TEST_F(UpdateReportsTest, ReportsWaitForAServerThatIsDownAcrossARestartAndStayBounded) {
  auto& reports = UpdateReports::Instance();
  // Nothing answers there (or something that is no report server: the reports are kept either way).
  reports.Configure("http://127.0.0.1:" + std::to_string(test::FreePort()) + "/_reports");
  for (int i = 0; i < 250; ++i) reports.Record({"failed", "1.0.2", "1.0.1", 0, 0, "254", "download"});
  reports.Drain();
  EXPECT_EQ(reports.Pending(), UpdateReports::kMaxKept);

  // The next start, with a server that answers: what was kept goes out.
  reports.Reset();
  Preferences::CloseDefault();
  EXPECT_EQ(KeptInTheStore(), UpdateReports::kMaxKept);
  Server server(dir_.File("server"));
  // Read back and sent at once (the send may be answered before any look at Pending).
  reports.Configure(server.http->BaseUrl() + "/_reports");
  for (int i = 0; i < 500 && reports.Pending() > 0; ++i) {
    reports.Drain();
    reports.Send();
  }
  EXPECT_EQ(reports.Pending(), 0u);
  server.store->Flush();
  const auto all = server.store->Summary();
  ASSERT_EQ(all.size(), 1u);
  ASSERT_EQ(all[0].failures.size(), 1u);
  EXPECT_EQ(all[0].failures[0].count, static_cast<int64_t>(UpdateReports::kMaxKept));
}

TEST_F(UpdateReportsTest, ReportsSentAgainAfterTheirAnswerWasLostCountOnce) {
  auto& reports = UpdateReports::Instance();
  reports.Configure("http://127.0.0.1:" + std::to_string(test::FreePort()) + "/_reports");
  reports.Record({"rolled_back", "1.0.3", "1.0.1"});
  reports.Record({"failed", "1.0.3", "1.0.1", 0, 0, "254", "download"});
  reports.Record({"failed", "1.0.3", "1.0.1", 0, 0, "254", "download"});
  reports.Drain();
  // What a run leaves in the store when it ends with its post out: the
  // server may have taken it, the client never saw the answer.
  const std::string kept = Preferences::Default().GetString(UpdateReports::kStoreKey);
  const auto doc = JsonDocument::Parse(kept);
  ASSERT_EQ(doc.Root().Size(), 3u) << kept;
  std::set<std::string> ids;
  for (size_t i = 0; i < doc.Root().Size(); ++i) ids.insert(std::string(doc.Root()[i]["id"].GetString()));
  EXPECT_EQ(ids.size(), 3u) << "each report its own id, two alike failures included\n" << kept;
  for (const auto& id : ids) EXPECT_EQ(id.size(), 32u) << id;

  Server server(dir_.File("server"));
  for (int start = 0; start < 2; ++start) {
    reports.Reset();
    Preferences::CloseDefault();
    if (start == 1) Preferences::Default().SetString(UpdateReports::kStoreKey, kept);
    EXPECT_EQ(KeptInTheStore(), 3u);
    reports.Configure(server.http->BaseUrl() + "/_reports");
    for (int i = 0; i < 500 && reports.Pending() > 0; ++i) {
      reports.Drain();
      reports.Send();
    }
    EXPECT_EQ(reports.Pending(), 0u);
  }
  EXPECT_EQ(server.Count("1.0.3", &ReleaseReports::Release::rolled_back), 1);
  server.store->Flush();
  const auto all = server.store->Summary();
  ASSERT_EQ(all.size(), 1u);
  ASSERT_EQ(all[0].failures.size(), 1u);
  EXPECT_EQ(all[0].failures[0].count, 2) << "two failures, each once";
}

TEST_F(UpdateReportsTest, WithoutAnAddressNothingIsKept) {
  auto& reports = UpdateReports::Instance();
  reports.Configure("");
  reports.Record({"started", "1.0.1", "1.0.0"});
  EXPECT_EQ(reports.Pending(), 0u);
  EXPECT_FALSE(Preferences::Default().HasKey(UpdateReports::kStoreKey));
}

}  // namespace
}  // namespace corvid::HotUpdate
