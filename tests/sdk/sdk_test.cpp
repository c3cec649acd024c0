// The SDK bridge: requests forwarded to the activity stand-in by name, its
// answers through the receiver to the handlers, and the default answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/app/application.h"
#include "platform/core/engine_loop.h"
#include "platform/core/log.h"
#include "platform/core/process_state.h"
#include "sdk/pelican_sdk.h"
#include "support/script_fakes.h"
#include "sdk/sdk_activity_stand_in.h"

namespace corvid {
namespace {

// A handler as a script would give one; FirstTexts() are the texts it got.
using Handler = test::RecordingFunction;

class SdkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    AndroidActivity::SetCurrent(activity_);
    PelicanSdk::SetKind(PelicanSdk::Kind::Android);
    sdk_ = PelicanSdk::Instance();
    sdk_->Init();
  }
  void TearDown() override {
    activity_->Drain();
    AndroidActivity::SetCurrent(nullptr);
    ResetProcessState();
  }
  // Runs frames until the stand-in's answers have arrived.
  void Answer() {
    activity_->Drain();
    engine_.StepUntil([] { return EngineLoop::PendingAsyncWork() == 0; }, 1.0 / 60, 10);
    engine_.Step(1.0 / 60);
  }
  EngineLoop engine_;
  std::shared_ptr<SdkActivityStandIn> activity_ = std::make_shared<SdkActivityStandIn>();
  PelicanSdk* sdk_ = nullptr;
};

TEST_F(SdkTest, ThePayHandlerGivenLastGetsEveryAnswer) {
  auto first = std::make_shared<Handler>(), second = std::make_shared<Handler>();
  activity_->SetAnswer("Pay", R"({"status":"1"})");
  sdk_->Pay("order-1", first);
  sdk_->Pay("order-2", second);
  Answer();
  EXPECT_TRUE(first->FirstTexts().empty());
  EXPECT_EQ(second->FirstTexts(), (std::vector<std::string>{R"({"status":"1"})", R"({"status":"1"})"}));
  const auto calls = activity_->Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].method, "Pay");
  EXPECT_EQ(calls[1].args, std::vector<std::string>{"order-2"});
}

TEST_F(SdkTest, AnAnswerNoHandlerWaitsForIsLogged) {
  LogCapture log;
  ASSERT_NE(SceneObject::Find("PelicanSdk"), nullptr);
  // The message goes straight to the scene object, as an answer from the activity would, with no
  // Login call before it to leave a handler. The exact comparison of the log also shows that
  // nothing else was logged up to here.
  SceneObject::Find("PelicanSdk")->SendMessage("LoginCallBack", R"({"status":"1"})");
  EXPECT_EQ(log.Texts(), std::vector<std::string>{"LoginEvent object is null"});
  SceneObject::Find("PelicanSdk")->SendMessage("StartCallBack", "x=1");
  EXPECT_TRUE(log.Contains("StartCallBack x=1"));
}

TEST_F(SdkTest, CallsReachTheActivityByNameWithTheirArguments) {
  // The key joins method and argument, so the answer holds for this one property.
  activity_->SetAnswer("GetProperties.imei", "860000000000001");
  EXPECT_EQ(sdk_->GetProperties(PropEnum::imei), "860000000000001");
  sdk_->Helper();
  sdk_->LevelUpReport("{\"level\":3}");  // the SDK side's method takes no data
  sdk_->EventReport("plug", "key", "value");
  // Posted calls may still be waiting, so the record is read only after they have run.
  activity_->Drain();
  const auto calls = activity_->Calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].method, "GetProperties");
  EXPECT_EQ(calls[0].args, std::vector<std::string>{"imei"});
  EXPECT_FALSE(calls[0].posted);
  // This is the Helper call: it takes no arguments here but reaches the activity with three empty
  // strings.
  EXPECT_EQ(calls[1].args, (std::vector<std::string>{"", "", ""}));
  EXPECT_TRUE(calls[2].args.empty());
  EXPECT_EQ(calls[3].args, (std::vector<std::string>{"plug", "key", "value"}));
}

TEST_F(SdkTest, AFailingActivityIsLoggedAndGivesNone) {
  LogCapture log;
  activity_->SetFailing("GetDeviceInfo", true);
  activity_->SetFailing("Login", true);
  // The failed call yields no value at all, which is distinct from an empty string.
  EXPECT_EQ(sdk_->GetDeviceInfo("utf8"), std::nullopt);
  sdk_->Login(std::make_shared<Handler>());
  EXPECT_TRUE(log.Contains("NoSuchMethodError: GetDeviceInfo"));
  EXPECT_TRUE(log.Contains("NoSuchMethodError: Login"));
}

TEST_F(SdkTest, SubscriptionsCombineAndRemoveFromAnyThread) {
  std::vector<std::shared_ptr<Handler>> handlers(64);
  for (auto& h : handlers) h = std::make_shared<Handler>();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = t; i < 64; i += 4) sdk_->logoutEvent.Add(handlers[i]);
      for (int i = t; i < 64; i += 8) sdk_->logoutEvent.Remove(handlers[i]);
    });
  for (auto& th : threads) th.join();
  sdk_->logoutEvent.Invoke("bye");
  int called = 0;
  for (int i = 0; i < 64; ++i) {
    const bool removed = i % 8 < 4;
    EXPECT_EQ(handlers[i]->FirstTexts().size(), removed ? 0u : 1u) << i;
    called += static_cast<int>(handlers[i]->FirstTexts().size());
  }
  EXPECT_EQ(called, 32);
}

TEST(SdkDefaultTest, AnswersAtOnceWithTheFixedResults) {
  ResetProcessState();
  PelicanSdk::SetKind(PelicanSdk::Kind::Default);
  EngineLoop engine;
  PelicanSdk* sdk = PelicanSdk::Instance();
  auto h = std::make_shared<Handler>();
  sdk->Logout(h);
  EXPECT_EQ(h->FirstTexts(), std::vector<std::string>{R"({"status":"1"})"});  // before Logout returned
  EXPECT_TRUE(sdk->logoutEvent.Empty());                              // and not stored
  sdk->Login(nullptr);  // nothing to call
  sdk->Login(h);
  ASSERT_EQ(h->FirstTexts().size(), 2u);
  EXPECT_EQ(h->FirstTexts()[1].rfind(R"({"memo":"登录成功","status":"1","game":")", 0), 0u) << h->FirstTexts()[1];
  EXPECT_NE(h->FirstTexts()[1].find(R"("bind":"1","registTime":")"), std::string::npos);
  sdk->Pay("x", h);
  EXPECT_EQ(h->FirstTexts()[2].rfind(R"({"resultMsg":"充值成功","payNo":"","pelicanNo":")", 0), 0u);
  EXPECT_EQ(sdk->GetProperties(PropEnum::imei), "");
  ResetProcessState();
}

}  // namespace
}  // namespace corvid
