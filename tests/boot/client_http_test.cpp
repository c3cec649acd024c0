// ClientUtil's blocking and routine HTTP calls against nginx on loopback.
#include <gtest/gtest.h>

#include "boot/client_util.h"
#include "support/http_fixtures.h"
#include "platform/core/component.h"
#include "platform/core/engine_loop.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"

namespace corvid {
namespace {

class ClientHttpTest : public ::testing::Test {
 protected:
  // A failed ASSERT in SetUp keeps the test body from running, so a server that didn't start is
  // reported once with its own log. The text is written without a final newline, yet the tests
  // expect one in the body.
  void SetUp() override {
    ASSERT_TRUE(server_.Running()) << "nginx did not start: " << server_.ErrorLog();
    ClientUtil::WriteFile(server_.Root() + "/list.txt", "1.0.0\n1.0.1");
  }
  test::NginxServer server_;
};

TEST_F(ClientHttpTest, UrlExistsOnlyForSuccessStatuses) {
  LogCapture log;
  EXPECT_TRUE(ClientUtil::HTTPUrlExists(server_.Url("list.txt"), 5));
  EXPECT_FALSE(ClientUtil::HTTPUrlExists(server_.Url("missing.txt"), 5));
  EXPECT_FALSE(ClientUtil::HTTPUrlExists(test::ClosedPortUrl("x"), 5));
  const auto warnings = log.Texts(LogLevel::Warning);
  // The missing file and the closed port each log one warning, and the file that exists logs none.
  // The 404 comes first because it was asked for first.
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], server_.Url("missing.txt") + " doesn't exist: HTTP/1.1 404");
}

TEST_F(ClientHttpTest, GetTextSyncAndAsRoutine) {
  std::string body = "stale";
  EXPECT_EQ(ClientUtil::WebRequestGetTextSync(server_.Url("list.txt"), body, 5), WebRequestResult::Success);
  EXPECT_EQ(body, "1.0.0\n1.0.1\n");
  // body still holds the list from the call before, so the empty result shows that a failure
  // clears it.
  EXPECT_EQ(ClientUtil::WebRequestGetTextSync(server_.Url("missing.txt"), body, 5), WebRequestResult::ProtocolError);
  EXPECT_EQ(body, "");
  EXPECT_EQ(ClientUtil::HTTPGetText(test::ClosedPortUrl("x"), 5), "");

  EngineLoop engine;
  Component* host = SceneObject::Create("host")->AddComponent<Component>();
  // InProgress marks that the callback hasn't run yet, and the stepping below stops once it
  // changes.
  WebRequestResult code = WebRequestResult::InProgress;
  std::string text;
  host->StartRoutine(ClientUtil::WebRequestGetText(server_.Url("list.txt"), [&](WebRequestResult c, std::string t) {
    code = c;
    text = std::move(t);
  }, 5));
  EXPECT_TRUE(engine.StepUntil([&] { return code != WebRequestResult::InProgress; }, 1.0 / 60, 600));
  EXPECT_EQ(code, WebRequestResult::Success);
  EXPECT_EQ(text, "1.0.0\n1.0.1\n");
}

}  // namespace
}  // namespace corvid
