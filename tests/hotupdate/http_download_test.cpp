/*
 * Runs the downloader as an engine routine against a real nginx and against a server that
 * misbehaves on demand. A download first asks for the length with HEAD, then compares it with the
 * local file and sends a GET only for what is lacking, with a Range header if part of the file is
 * there. The tests check the result code, the bytes left on disk and the exact requests the server
 * saw, since a wrong resume could otherwise pass unnoticed. A helper steps the engine until the
 * routine ends and gathers what the callbacks reported; the cancellation test steps its own
 * engine, because it must stop halfway.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <filesystem>
#include <thread>

#include "hotupdate/http_download.h"
#include "support/temp_dir.h"
#include "support/http_fixtures.h"
#include "platform/core/engine_loop.h"
#include "platform/core/log.h"

namespace corvid {
namespace {

namespace fs = std::filesystem;
using Mode = test::FaultServer::Mode;

// The start value is fixed, so equal sizes give equal bytes and a shorter body is a prefix of a
// longer one. The unsigned product wraps at 32 bits and the top byte is kept: the first x is
// 1025555898, which gives byte 61. Such varied content exposes a piece written at the wrong
// offset, which a constant fill would hide.
std::string Body(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 7;
  for (auto& c : s) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
  return s;
}

// The call count lets a test catch a callback that runs twice or not at all. Code starts at -1
// because 0 means success.
struct Outcome {
  int calls = 0;
  bool success = false;
  int code = -1;
  std::vector<float> progress;
};

// Runs one download to its end on a fresh engine (real time paced by short sleeps).
Outcome Download(const std::string& url, const std::string& path, int timeout_ms = 5000,
                 const std::function<void(float)>& on_progress = {}) {
  // Both callbacks write here by reference, so it is declared before the engine and the downloader
  // and outlives them.
  Outcome out;
  EngineLoop engine;
  HttpDownLoad download;
  download.timeoutMs = timeout_ms;
  RoutineHandle h = engine.Routines().Start(
      download.Start(
          url, path,
          [&](bool ok, int code) {
            ++out.calls;
            out.success = ok;
            out.code = code;
          },
          [&](float p) {
            out.progress.push_back(p);
            if (on_progress) on_progress(p);
          }),
      nullptr);
  // The limit is well above the default time-out of 5 seconds, so a download that fails by
  // time-out still ends by itself, and one that hangs fails the check below instead of blocking
  // the run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!h.Done() && std::chrono::steady_clock::now() < deadline) {
    engine.Step(0.05);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(h.Done()) << url;
  return out;
}

// The fatal check in SetUp keeps a test body from running when nginx did not start.
class HttpDownLoadNginx : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(nginx_.Running()) << nginx_.ErrorLog();
    test::WriteFile(nginx_.Root() + "/patch.zip", body_);
  }
  test::NginxServer nginx_;
  test::TempDir local_;
  std::string body_ = Body(5000);
};

TEST_F(HttpDownLoadNginx, ResumesAPartialFileWithOneRangeRequestFromItsLength) {
  const std::string path = local_.File("save/patch.zip");  // its folder is created
  test::WriteFile(path, body_.substr(0, 1000));
  LogCapture log;
  const Outcome r = Download(nginx_.Url("patch.zip"), path);
  EXPECT_EQ(r.calls, 1);
  EXPECT_TRUE(r.success);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(test::ReadText(path), body_);
  // Each entry holds method, path, status and Range header, with a dash for none. Status 206 shows
  // that nginx really sent only the last 4000 bytes.
  EXPECT_EQ(nginx_.Requests("patch.zip"),
            (std::vector<std::string>{"HEAD /patch.zip 200 -", "GET /patch.zip 206 bytes=1000-"}));
  EXPECT_TRUE(log.Contains("Continue to http download file, offset:1000"));
  EXPECT_TRUE(log.Contains("Finish http download,IsDone:True, m_CurrLength：5000, totalLength:5000"));
  // Progress counts the bytes already on disk: 1000 of 5000 is 0.2, so a resumed download never
  // reports less.
  for (float p : r.progress) EXPECT_TRUE(p >= 0.2f && p <= 1.0f) << p;
}

// The local length equals the one HEAD reports, so nothing remains to be asked for.
TEST_F(HttpDownLoadNginx, CompleteFileSucceedsWithoutAGet) {
  const std::string path = local_.File("patch.zip");
  test::WriteFile(path, body_);
  const Outcome r = Download(nginx_.Url("patch.zip"), path);
  EXPECT_EQ(r.calls, 1);
  EXPECT_TRUE(r.success);
  EXPECT_EQ(nginx_.Requests("patch.zip"), (std::vector<std::string>{"HEAD /patch.zip 200 -"}));
}

TEST_F(HttpDownLoadNginx, FreshDownloadAndMissingResource) {
  const std::string path = local_.File("fresh.zip");
  Outcome r = Download(nginx_.Url("patch.zip"), path);
  EXPECT_TRUE(r.success);
  EXPECT_EQ(test::ReadText(path), body_);
  EXPECT_EQ(nginx_.Requests("patch.zip").back(), "GET /patch.zip 200 -");

  // nginx answers the HEAD with 404, so the download ends before a local file is created.
  r = Download(nginx_.Url("missing.zip"), local_.File("missing.zip"));
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(r.code, HttpDownLoad::ErrorCode::E_HTTP_HEADER_FAIL);
  EXPECT_FALSE(fs::exists(local_.File("missing.zip")));
}

TEST(HttpDownLoad, UnreachableServerGives103AndLeavesNoFile) {
  test::TempDir dir;
  const std::string path = dir.File("sub/patch.zip");
  const Outcome r = Download(test::ClosedPortUrl("patch.zip"), path);
  EXPECT_EQ(r.calls, 1);
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.code, HttpDownLoad::ErrorCode::E_HTTP_HEADER_FAIL);
  EXPECT_FALSE(fs::exists(path));
}

TEST(HttpDownLoad, MisbehavingServersReachEveryCode) {
  struct Case {
    Mode mode;
    size_t partial;  // bytes already on disk
    bool success;
    int code;
    long long length_after;  // -1: no file
    // The requests in order, joined by commas, each with its range or a dash.
    const char* requests;
  };
  const std::string body = Body(5000);
  // After CloseHalfway the 2500 bytes that arrived stay for a later resume. GetError leaves an
  // empty file and HeadError none, because the file is created only after a good HEAD. The last
  // case has a single byte left to fetch.
  const Case cases[] = {
      {Mode::CloseHalfway, 0, false, 102, 2500, "HEAD -,GET -"},
      // A body that does not start at the offset is never appended.
      {Mode::IgnoreRange, 1000, false, 104, 1000, "HEAD -,GET 1000-"},
      {Mode::WrongRange, 1000, false, 104, 1000, "HEAD -,GET 1000-"},
      {Mode::HeadError, 0, false, 103, -1, "HEAD -"},
      {Mode::NeverAnswers, 0, false, 103, -1, "HEAD -"},
      {Mode::GetNeverAnswers, 1000, false, 101, 1000, "HEAD -,GET 1000-"},
      {Mode::GetError, 0, false, 101, 0, "HEAD -,GET -"},
      {Mode::Honest, 4999, true, 0, 5000, "HEAD -,GET 4999-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    test::TempDir dir;
    const std::string path = dir.File("f.bin");
    // With zero bytes no file is written at all, which differs from an empty one when the test
    // expects no file afterwards.
    if (c.partial) test::WriteFile(path, body.substr(0, c.partial));
    test::FaultServer server(c.mode, body);
    // A short time-out only where the server is silent on purpose.
    const bool silent = c.mode == Mode::NeverAnswers || c.mode == Mode::GetNeverAnswers;
    const Outcome r = Download(server.Url(), path, silent ? 400 : 5000);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.success, c.success);
    EXPECT_EQ(r.code, c.code);
    if (c.length_after < 0) EXPECT_FALSE(fs::exists(path));
    else EXPECT_EQ(static_cast<long long>(fs::file_size(path)), c.length_after);
    std::string seen;
    for (const auto& q : server.Requests()) seen += (seen.empty() ? "" : ",") + q;
    EXPECT_EQ(seen, c.requests);
  }
}

TEST(HttpDownLoad, InterruptedDownloadResumesToTheExactContent) {
  // The length of 65553 is odd, so the connection drops at 32776 and the resume starts at an
  // offset that is no round block size.
  const std::string body = Body(64 * 1024 + 17);
  test::TempDir dir;
  const std::string path = dir.File("f.bin");
  {
    test::FaultServer dropping(Mode::CloseHalfway, body);
    EXPECT_EQ(Download(dropping.Url(), path).code, 102);
  }
  ASSERT_EQ(fs::file_size(path), body.size() / 2);  // exactly what arrived, nothing more
  test::FaultServer honest(Mode::Honest, body);
  // The second server has another URL, so the resume can rest only on the file at this path.
  const Outcome r = Download(honest.Url(), path);
  EXPECT_TRUE(r.success);
  EXPECT_EQ(test::ReadText(path), body);
  EXPECT_EQ(honest.Requests().back(), "GET " + std::to_string(body.size() / 2) + "-");
}

// The rest of the body is sent only once half of it was reported: a
// downloader that reports no progress stalls here and fails.
TEST(HttpDownLoad, ProgressIsReportedWhileTheBodyArrives) {
  const std::string body = Body(64 * 1024);
  test::TempDir dir;
  test::FaultServer paced(Mode::Paced, body);
  const Outcome r = Download(paced.Url(), dir.File("f.bin"), 3000, [&](float p) {
    // Later reports pass this condition too, so Release may be called more than once.
    if (p >= 0.5f) paced.Release();
  });
  EXPECT_TRUE(r.success) << r.code;
  ASSERT_FALSE(r.progress.empty());
  // Nothing past the first half is sent before a report of it.
  EXPECT_NE(std::find(r.progress.begin(), r.progress.end(), 0.5f), r.progress.end());
  for (size_t i = 1; i < r.progress.size(); ++i) EXPECT_LE(r.progress[i - 1], r.progress[i]);
  EXPECT_EQ(test::ReadText(dir.File("f.bin")), body);
}

// The local file has 5010 bytes against 5000, so no valid offset exists. The GET carries no range,
// and the old file must be emptied first or its last ten bytes would survive.
TEST(HttpDownLoad, ALocalFileLongerThanTheRemoteOneIsDownloadedAgain) {
  const std::string body = Body(5000);
  test::TempDir dir;
  const std::string path = dir.File("f.bin");
  test::WriteFile(path, body + "stale tail");
  test::FaultServer honest(Mode::Honest, body);
  const Outcome r = Download(honest.Url(), path);
  EXPECT_TRUE(r.success);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(test::ReadText(path), body);
  EXPECT_EQ(honest.Requests(), (std::vector<std::string>{"HEAD -", "GET -"}));
}

TEST(HttpDownLoad, OnlyHttpAndHttpsAreFetched) {
  // gopher would send these bytes to the port as they stand.
  test::FaultServer server(Mode::Honest, Body(100));
  const std::string port = server.Url().substr(std::string("http://127.0.0.1:").size(),
                                               server.Url().find("/file.bin") - 17);
  test::TempDir dir;
  for (const std::string& url : {"gopher://127.0.0.1:" + port + "/_HEAD%20/x%20HTTP/1.0%0D%0A%0D%0A",
                                std::string("file:///etc/hostname")}) {
    SCOPED_TRACE(url);
    const Outcome r = Download(url, dir.File("f.bin"));
    EXPECT_FALSE(r.success);
    // The refusal is reported as a failed HEAD, and the empty request list below shows that
    // nothing reached the port.
    EXPECT_EQ(r.code, 103);
    EXPECT_FALSE(fs::exists(dir.File("f.bin")));
  }
  EXPECT_TRUE(server.Requests().empty());
}

TEST(HttpDownLoad, StoppingTheRoutineCancelsTheTransfer) {
  test::TempDir dir;
  test::FaultServer silent(Mode::GetNeverAnswers, Body(100));
  int calls = 0;
  {
    EngineLoop engine;
    // Declared after the engine, the downloader is destroyed before it; the routine has not
    // finished at that point.
    HttpDownLoad download;
    download.timeoutMs = 30000;  // only a cancel can end the worker within the test
    RoutineHandle h = engine.Routines().Start(
        download.Start(silent.Url(), dir.File("f.bin"), [&](bool, int) { ++calls; }), nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The first request is the HEAD and the second the GET. Leaving earlier would cancel the wrong
    // stage.
    while (silent.Requests().size() < 2 && std::chrono::steady_clock::now() < deadline) {
      engine.Step(0.05);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(silent.Requests().size(), 2u);  // the GET is waiting on the worker
    EXPECT_FALSE(h.Done());
  }  // engine and downloader gone while the worker waits: it must notice and end
  // A cancelled download reports nothing. The counter lives outside the inner scope, so a late
  // call would still be counted.
  EXPECT_EQ(calls, 0);
  // Five seconds is far below the time-out of 30, so a connection closed by then was ended by the
  // cancel.
  EXPECT_TRUE(silent.HeldConnectionsClosedWithin(std::chrono::seconds(5)));
}

}  // namespace
}  // namespace corvid
