#include <gtest/gtest.h>

#include <filesystem>

#include "boot/boot_module.h"
#include "boot/client_util.h"
#include "boot/startup.h"
#include "support/temp_dir.h"
#include "platform/app/application.h"
#include "platform/core/engine_loop.h"
#include "platform/core/log.h"
#include "platform/core/process_state.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "tools/assist_common.h"
#include "tools/debug_post_processing.h"
#include "tools/debug_util.h"
#include "tools/tools_module.h"

namespace corvid {
namespace {

namespace fs = std::filesystem;
using AssistTools::AssistCommon;

TEST(AssistCommonTest, FolderOperations) {
  test::TempDir dir;
  const std::string src = dir.File("src"), dst = dir.File("dst");
  AssistCommon::AssureDirectoryExist(src + "/sub");
  AssistCommon::WriteFile(src + "/a.meta", "x");
  AssistCommon::WriteFile(src + "/b.META", "y");
  AssistCommon::WriteFile(src + "/sub/c.meta", "z");
  AssistCommon::WriteFile(src + "/sub/d.txt", "w");
  EXPECT_TRUE(AssistCommon::DirectoryCopy(src, dst));
  EXPECT_EQ(ClientUtil::ReadFile(dst + "/sub/d.txt"), "w\n");
  AssistCommon::DelFilesWithExt(dst, ".meta");
  EXPECT_FALSE(fs::exists(dst + "/a.meta"));
  EXPECT_FALSE(fs::exists(dst + "/sub/c.meta"));
  EXPECT_TRUE(fs::exists(dst + "/b.META"));  // the extension compares case and all
  AssistCommon::AssureDirectoryEmpty(dst);
  EXPECT_TRUE(fs::is_empty(dst));
  AssistCommon::SafeDirectoryDelete(dst);
  AssistCommon::SafeDirectoryDelete(dst);  // a missing folder is fine
  AssistCommon::SafeFileDelete(src + "/nothing");
  EXPECT_FALSE(fs::exists(dst));
  EXPECT_EQ(AssistCommon::Window2Unix("a\\b\\c"), "a/b/c");
  Application::SetDataPath("/games/demo/Data");
  EXPECT_EQ(AssistCommon::GetProjectPath(), "/games/demo");
  ResetProcessState();
}

class DebugComponentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    InstallBootModule();
    InstallToolsModule();
  }
  void TearDown() override { ResetProcessState(); }
  EngineLoop engine_;
};

TEST_F(DebugComponentsTest, DebugObjectStaysOnlyInADebugBuildWhenShown) {
  // This is a printf format as well as JSON: %s takes the bare word true or false, and a literal
  // percent sign would have to be doubled.
  const char* tmpl = R"({"name": "dbg", "components": [{"type": "DebugObject", "fields": {"show": %s}}]})";
  struct Case {
    Startup::DebugMode mode;
    bool show, active;
  } cases[] = {{Startup::DebugMode::DEBUG, true, true},
               {Startup::DebugMode::DEBUG, false, false},
               {Startup::DebugMode::RELEASE, true, false}};
  Startup* boot = SceneObject::Create("boot")->AddComponent<Startup>();
  for (const auto& c : cases) {
    // The mode must be set before Instantiate, since the object settles its active state there;
    // the check follows without an engine step.
    boot->debugMode = c.mode;
    char text[256];
    std::snprintf(text, sizeof text, tmpl, c.show ? "true" : "false");
    SceneObject* o = ObjectTemplate::FromJson(text, "dbg.json")->Instantiate();
    EXPECT_EQ(o->ActiveSelf(), c.active);
  }
}

TEST_F(DebugComponentsTest, PostProcessingOverlayTunesTheBloom) {
  const char* tmpl = R"({"name": "post", "components": [
      {"type": "Bloom", "fields": {"amount": 2.5, "threshold": 0.4}}, {"type": "DebugPostProcessing"}]})";
  ObjectTemplate::FromJson(tmpl, "post.json")->Instantiate();
  DebugPostProcessing* d = DebugPostProcessing::Instance;
  ASSERT_NE(d, nullptr);
  // The overlay has read its starting values from the Bloom by the time Instantiate returns,
  // before any frame has run.
  EXPECT_FLOAT_EQ(d->m_BloomAmount, 2.5f);
  EXPECT_FLOAT_EQ(d->m_BloomThreshold, 0.4f);
  engine_.Step(0.1);
  EXPECT_TRUE(d->LastGui().empty());  // overlay off
  DebugPostProcessing::SwitchDebug();
  // Once the overlay is on, its own fields are the source: the next frame copies the 4 into the
  // Bloom, replacing 2.5.
  d->m_BloomAmount = 4;
  engine_.Step(0.1);
  ASSERT_EQ(d->LastGui().size(), 4u);
  EXPECT_EQ(d->LastGui()[2].text, "Threshold");
  EXPECT_FLOAT_EQ(d->LastGui()[1].max, 5.0f);
  EXPECT_FLOAT_EQ(d->m_Bloom->amount, 4.0f);
  DebugPostProcessing::EnableBloom(false);
  EXPECT_FALSE(d->m_Bloom->Enabled());
  // Immediate destruction clears the static instance at once, with no frame in between.
  Object::DestroyImmediate(d->GetSceneObject());
  EXPECT_EQ(DebugPostProcessing::Instance, nullptr);
  DebugPostProcessing::EnableBloom(true);  // no instance: nothing happens
}

TEST_F(DebugComponentsTest, TheOverlayOutlivesItsBloom) {
  const char* tmpl = R"({"name": "post", "components": [{"type": "Bloom"}, {"type": "DebugPostProcessing"}]})";
  ObjectTemplate::FromJson(tmpl, "post.json")->Instantiate();
  DebugPostProcessing* d = DebugPostProcessing::Instance;
  ASSERT_NE(d, nullptr);
  DebugPostProcessing::SwitchDebug();
  engine_.Step(0.1);
  ASSERT_TRUE(d->m_Bloom);
  // Only the Bloom component goes, not its object, so the overlay lives on. m_Bloom turns false
  // after the destruction instead of dangling, which is what the overlay can test before writing.
  Object::Destroy(d->GetSceneObject()->GetComponent<Bloom>());
  engine_.Step(0.1);  // destroyed at the end of that frame
  EXPECT_FALSE(d->m_Bloom);
  d->m_BloomAmount = 3;
  engine_.Step(0.1);  // the overlay goes on without a Bloom to write to
  EXPECT_EQ(d->LastGui().size(), 4u);
  // Here an instance exists but its Bloom does not; the call has to cope with that too.
  DebugPostProcessing::EnableBloom(false);
}

// A label: takes the "SetText" message, or refuses it.
class TestLabel : public Component {
 public:
  std::string text;
  bool broken = false;
  // Other messages are turned down before the broken check, so a broken label throws only for
  // SetText.
  bool ReceiveMessage(std::string_view method, std::string_view argument) override {
    if (method != "SetText") return false;
    if (broken) throw std::runtime_error("label gone");
    text = std::string(argument);
    return true;
  }
};

// The message is logged even when no label exists. Each label needs its own exception handling:
// the first one throws, the failure is logged along with the message, and the second must still
// receive its text.
TEST_F(DebugComponentsTest, ShowMsgTriesBothLabels) {
  LogCapture log;
  DebugUtil::ShowMsg("no labels");
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{"LoginCallback success1 : no labels"}));
  TestLabel* first = SceneObject::Create("showMsgText")->AddComponent<TestLabel>();
  TestLabel* second = SceneObject::Create("showMsgText2")->AddComponent<TestLabel>();
  first->broken = true;
  // Drops the line from the first call, so the checks below see only what the second call logged.
  log.Clear();
  DebugUtil::ShowMsg("ok");
  EXPECT_TRUE(log.Contains("showText exception ok"));
  EXPECT_FALSE(log.Contains("show2Text exception"));
  EXPECT_EQ(second->text, "ok");
}

}  // namespace
}  // namespace corvid
