// No update step holds a frame on the network: with a server that accepts
// connections and never answers, or one that sends a byte now and then, the
// frames of an update attempt keep coming at their rate (a blocking request
// would hold one for its whole time-out, three seconds and more). Run in
// process, frames paced by real time as the engine's loop paces them.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "hotupdate/hot_update_config.h"
#include "hotupdate/hot_update_proxy.h"
#include "hotupdate/update_signature.h"
#include "platform/app/application.h"
#include "platform/core/engine_loop.h"
#include "platform/core/process_state.h"
#include "platform/core/scene_object.h"
#include "platform/io/package_file.h"
#include "support/http_fixtures.h"

namespace corvid {
namespace {

using Clock = std::chrono::steady_clock;

class UpdateFrames : public ::testing::Test {
 protected:
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove(dir_.File("persistent.update_trust.json"), ec);
    ResetProcessState();
  }

  // The longest of the frames stepped for `seconds` of an update attempt
  // against `domain` (client.json's), 60 frames a second.
  std::chrono::duration<double> LongestFrame(const std::string& domain, bool withKey, double seconds) {
    const std::string key =
        withKey ? R"(, "update_public_key": ")" +
                      HotUpdate::UpdateSignature::EncodePublicKey(HotUpdate::UpdateSignature::GenerateKeyPair().publicKey) +
                      "\""
                : "";
    test::WriteFile(dir_.File("streaming/client.json"), R"({"domain_name": ")" + domain +
                                                            R"(", "client_label": "x", "default_channel_no": 1,
                                                                "update_progress_deadline_seconds": 2)" + key + "}");
    test::WriteFile(dir_.File("streaming/version.txt"), "1.0.0\n");
    std::filesystem::create_directories(dir_.File("persistent"));
    Application::SetPersistentDataPath(dir_.File("persistent"));
    PackageFile::SetInstalled(PackageFile::OpenFolder(dir_.File("streaming")));
    HotUpdate::HotUpdateConfig::ResetInstance();
    EngineLoop engine;
    auto* proxy = SceneObject::Create("HotUpdate")->AddComponent<HotUpdate::HotUpdateProxy>();
    std::chrono::duration<double> longest{0};
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    for (bool first = true; Clock::now() < end; first = false) {
      const auto start = Clock::now();
      // The attempt starts inside a frame, as the launcher starts it: its
      // first steps run at once.
      if (first) proxy->StartDoUpdate(false);
      engine.Step(1.0 / 60);
      longest = std::max<std::chrono::duration<double>>(longest, Clock::now() - start);
      std::this_thread::sleep_until(start + std::chrono::microseconds(16667));
    }
    return longest;
  }

  test::TempDir dir_;
};

TEST_F(UpdateFrames, ADeadOrTricklingServerNeverHoldsAFrame) {
  const struct {
    const char* what;
    test::FaultServer::Mode mode;
    bool withKey;
  } cases[] = {
      {"dead, no key", test::FaultServer::Mode::NeverAnswers, false},
      {"dead, with a key", test::FaultServer::Mode::NeverAnswers, true},
      {"trickling, no key", test::FaultServer::Mode::Trickle, false},
      {"trickling, with a key", test::FaultServer::Mode::Trickle, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::FaultServer server(c.mode, std::string(1 << 20, '{'));
    server.trickle_ms = 300;
    const auto longest = LongestFrame(server.BaseUrl(), c.withKey, 1.2);
    // The server was asked: the frames above were an update's.
    EXPECT_FALSE(server.Requests().empty());
    // A request waited for in a frame would hold it for its 2-second
    // deadline at least; a frame itself takes microseconds.
    EXPECT_LT(longest.count(), 1.0) << "a frame was held " << longest.count() << " s";
  }
}

}  // namespace
}  // namespace corvid
