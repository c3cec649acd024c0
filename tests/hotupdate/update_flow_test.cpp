// The update flow's own decisions, in process: the patch chain and which
// network counts as Wi-Fi. The whole attempt runs end to end in
// update_flow_e2e_test.cpp.
#include <gtest/gtest.h>

#include "hotupdate/hot_update_config.h"
#include "hotupdate/hot_update_proxy.h"
#include "platform/app/application.h"
#include "platform/core/engine_loop.h"
#include "platform/core/scene_object.h"

namespace corvid {
namespace {

using HotUpdate::HotUpdateProxy;
using V = std::vector<std::string>;

TEST(UpdateFlow, PatchChainStepsThroughEveryLaterVersion) {
  EngineLoop engine;
  auto* proxy = SceneObject::Create("HotUpdate")->AddComponent<HotUpdateProxy>();
  struct Case {
    V local, remote;
    bool listed;
    V chain;
  };
  const Case cases[] = {
      {{"1.0.1"}, {"1.0.0", "1.0.1", "1.0.2", "1.0.3"}, true, {"patch_fw_1.0.1_1.0.2", "patch_fw_1.0.2_1.0.3"}},
      {{"1.0.0", "1.0.3"}, {"1.0.1", "1.0.2", "1.0.3"}, true, {}},  // up to date: only the last entry counts
      {{"1.0.2"}, {"1.0.2", "1.0.10"}, true, {"patch_fw_1.0.2_1.0.10"}},
      {{"1.0.5"}, {"1.0.1", "1.0.2"}, false, {}},  // not listed (newer than the server's newest)
      {{"1.0.1"}, {"1.0.0", "1.0.2"}, false, {}},
      {{}, {"0.0.0", "1.0.0"}, true, {"patch_fw_0.0.0_1.0.0"}},  // no list: the empty version
  };
  for (const auto& c : cases) {
    V chain = {"stale"};
    EXPECT_EQ(proxy->GetPatchArr(c.local, c.remote, chain), c.listed) << c.local.size();
    EXPECT_EQ(chain, c.chain);
  }
}

TEST(UpdateFlow, WifiComesFromTheNetworkReachability) {
  EngineLoop engine;
  auto* proxy = SceneObject::Create("HotUpdate")->AddComponent<HotUpdateProxy>();
  Application::SetInternetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
  EXPECT_TRUE(proxy->IsWifiEnv());
  Application::SetInternetReachability(NetworkReachability::ReachableViaCarrierDataNetwork);
  EXPECT_FALSE(proxy->IsWifiEnv());
  Application::SetInternetReachability(NetworkReachability::NotReachable);
  EXPECT_FALSE(proxy->IsWifiEnv());
  Application::SetInternetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
}

}  // namespace
}  // namespace corvid
