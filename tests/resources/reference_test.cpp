#include "resources/reference.h"

#include <gtest/gtest.h>

#include "platform/core/engine_loop.h"
#include "platform/core/scene_object.h"
#include "resources/asset_request.h"

namespace corvid {
namespace {

TEST(Reference, CountsRequirersAndPrunesGoneObjects) {
  EngineLoop engine;
  Reference ref;
  ref.Release();
  EXPECT_EQ(ref.RefCount(), -1);
  EXPECT_TRUE(ref.IsUnused());  // below zero counts as unused
  ref.Retain();
  ref.Retain();

  SceneObject* a = SceneObject::Create("a");
  ref.Require(a);
  ref.Require(a);
  EXPECT_EQ(ref.RefCount(), 3);
  ref.Dequire(a);  // only the first of the two
  EXPECT_EQ(ref.RefCount(), 2);
  EXPECT_TRUE(ref.checkRequires());

  Handle<Object> gone(a);
  Object::DestroyImmediate(a);
  ref.Dequire(gone);  // a destroyed object counts as none
  EXPECT_EQ(ref.RefCount(), 2);
  EXPECT_FALSE(ref.IsUnused());  // pruning gives back the last requirer's reference
  EXPECT_EQ(ref.RefCount(), 1);
  EXPECT_FALSE(ref.checkRequires());
}

TEST(Request, BaseBehaviour) {
  Request base;
  base.Name = "x";
  EXPECT_FALSE(base.IsDone());
  EXPECT_FLOAT_EQ(base.Progress(), 1.0f);
  base.Load();
  EXPECT_EQ(base.Error().value_or(""), "Load function not implement, asset:x");
  EXPECT_TRUE(base.IsDone());
  EXPECT_FALSE(base.Update());

  BundleRequestSync failed;
  failed.Unload();  // nothing loaded: only the state changes
  EXPECT_EQ(failed.State(), LoadState::Unload);
}

// Bundle requests whose progress the test sets.
struct FixedProgressBundle : BundleRequestAsync {
  explicit FixedProgressBundle(float p) : progress(p) {}
  float Progress() const override { return progress; }
  float progress;
};

// An asynchronous asset request waiting for its bundle and two dependencies.
struct WaitingAssetRequest : AssetRequestAsync {
  WaitingAssetRequest() : AssetRequestAsync("Assets/Media/a.txt", "main") {
    m_BundleReq = std::make_shared<FixedProgressBundle>(1.0f);
    m_DepBundleReqs = {std::make_shared<FixedProgressBundle>(0.5f), std::make_shared<FixedProgressBundle>(0.0f)};
    m_State = LoadState::LoadAssetBundle;
  }
};

TEST(AssetRequestAsync, ProgressWhileWaitingForBundles) {
  WaitingAssetRequest req;
  EXPECT_FLOAT_EQ(req.Progress(), 0.15f);  // 0.3 * (1 + 0.5 + 0) / 3
  AssetRequestAsync fresh("Assets/Media/b.txt", "main");
  EXPECT_FLOAT_EQ(fresh.Progress(), 0.0f);  // Init
}

}  // namespace
}  // namespace corvid
