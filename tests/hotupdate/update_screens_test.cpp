// The update screens: the loading screen's dots, percentage and end run, the
// message box's slots and handlers, the regional title, and what the host
// screen is told.
#include <gtest/gtest.h>

#include <map>

#include "hotupdate/game_ui_loading.h"
#include "hotupdate/hot_update_ui_announcement.h"
#include "hotupdate/hot_update_ui_message_box.h"
#include "hotupdate/hotupdate_module.h"
#include "hotupdate/update_screens.h"
#include "platform/core/engine_loop.h"
#include "platform/core/process_state.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/ui/button.h"
#include "platform/ui/host_screen.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "ui/i18n/i18n_mgr.h"
#include "ui/i18n/i18n_module.h"

namespace corvid {
namespace {

using HotUpdate::HotUpdateUIAnnouncement;
using HotUpdate::HotUpdateUIMessageBox;

// Records what the screens report.
struct Recorder : HostScreen {
  std::vector<std::string> loading;  // "tips|progress|value"
  int hidden = 0;
  // Keyed by the id the screen passes in: hiding a box erases its entry, so the size is the number
  // of boxes on show, and showing one again under the same id overwrites its view instead of
  // adding another.
  std::map<uint64_t, BoxView> boxes;
  std::vector<std::string> announcements;
  void LoadingShown(std::string_view tips, std::string_view progress, float value) override {
    // The views are copied into a string because they need not outlive the call. std::to_string
    // gives the value six decimals, so one entry reads "开始加载.|10%|0.100000".
    loading.push_back(std::string(tips) + "|" + std::string(progress) + "|" + std::to_string(value));
  }
  void LoadingHidden() override { ++hidden; }
  void BoxShown(uint64_t id, const BoxView& box) override { boxes[id] = box; }
  void BoxHidden(uint64_t id) override { boxes.erase(id); }
  void AnnouncementShown(std::string_view text) override { announcements.emplace_back(text); }
};

class UpdateScreensTest : public ::testing::Test {
 protected:
  // Runs after the fixture's constructor, which is how a derived fixture picks the language: it
  // sets lang_ there and this reads it. The modules, the language and the recorder are all in
  // place before Load builds the screens.
  void SetUp() override {
    ResetProcessState();
    InstallI18nModule();
    InstallHotUpdateModule();
    I18N_Mgr::Instance().CurLanguage = lang_;
    auto recorder = std::make_unique<Recorder>();
    // The raw pointer is taken before the move, since ownership passes to HostScreen. It may be
    // used until TearDown installs nullptr in the recorder's place.
    screen_ = recorder.get();
    HostScreen::Install(std::move(recorder));
  }
  // By path from a root, hidden objects too.
  static SceneObject* Obj(const std::string& path) {
    // Without a slash, substr(0, npos) is the whole path and the root itself is the answer.
    // "UpdateRoot/MessageBox/Button1" finds the root "UpdateRoot", then "MessageBox/Button1" below
    // its transform. A missing object gives null, which Label and Shown do not check for, so their
    // paths must exist.
    const size_t slash = path.find('/');
    SceneObject* root = SceneObject::Find(path.substr(0, slash));
    if (root == nullptr || slash == std::string::npos) return root;
    Transform* t = root->GetTransform()->Find(path.substr(slash + 1));
    return t ? t->GetSceneObject() : nullptr;
  }
  void Load() {
    // UpdateScreensJson supplies the scene's objects without the array around them, so the
    // brackets and the scene's name are added here. loading_ and box_ stay null until this has
    // run.
    const std::string scene = "{\"name\": \"t\", \"objects\": [" + std::string(UpdateScreensJson()) + "]}";
    engine_.LoadSceneNow(*Scene::FromJson(scene, "screens.json"));
    loading_ = SceneObject::Find("UILoading")->GetComponent<GameUILoading>();
    box_ = Obj("UpdateRoot/MessageBox")->GetComponent<HotUpdateUIMessageBox>();
    ASSERT_NE(loading_, nullptr);
    ASSERT_NE(box_, nullptr);
  }
  void TearDown() override {
    HostScreen::Install(nullptr);
    ResetProcessState();
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine_.Step(1.0 / 60);
  }
  static std::string Label(const std::string& path) { return Obj(path)->GetComponent<Text>()->text(); }
  static bool Shown(const std::string& path) { return Obj(path)->ActiveSelf(); }

  EnLanguage lang_ = EnLanguage::ZH_CN;
  EngineLoop engine_;
  Recorder* screen_ = nullptr;
  GameUILoading* loading_ = nullptr;
  HotUpdateUIMessageBox* box_ = nullptr;
};

TEST_F(UpdateScreensTest, LoadingInCoShowsThePercentageAndOneToThreeDots) {
  Load();
  EXPECT_EQ(GameUILoading::main.Get(), loading_);
  for (int frame = 0; frame < 90; ++frame) {  // 1.5 s: every dot count comes round
    // The routine is started anew on each frame, and the labels are read before the next Step: its
    // first part has to run inside StartRoutine for the text to be there.
    loading_->StartRoutine(GameUILoading::SetLoadingInCo("开始加载", 0.1f));
    const std::string tip = Label("UILoading/TextTips");
    ASSERT_TRUE(tip == "开始加载." || tip == "开始加载.." || tip == "开始加载...") << tip;
    EXPECT_EQ(Label("UILoading/TextProgress"), "10%");
    Step();
  }
  EXPECT_FLOAT_EQ(loading_->sliderLoadingProgress->value(), 0.1f);
  // Each dot count lasts half a second: the host hears of each change, not of each frame.
  EXPECT_GE(screen_->loading.size(), 3u);
  // Three dot counts of half a second fill the 1.5 seconds. The upper bound leaves room for a run
  // that begins in the middle of a count, yet stays far below the 90 entries that a report on each
  // frame would make.
  EXPECT_LE(screen_->loading.size(), 5u);
  // Twelve is a count of bytes: four characters of three bytes each in UTF-8, which leaves out the
  // dots that vary.
  EXPECT_EQ(screen_->loading.front().substr(0, 12), "开始加载");
}

TEST_F(UpdateScreensTest, StepToEndFillsInAFifthOfASecondAndHidesAFifthLater) {
  Load();
  GameUILoading::MainSetSliderProgress(0.8f);
  loading_->StartRoutine(GameUILoading::StepToEnd());
  int frames = 0;
  // The limit of 100 frames turns a routine that never fills the slider into a failed check
  // instead of an endless loop.
  while (loading_->sliderLoadingProgress->value() < 1.0f && frames < 100) {
    Step();
    ++frames;
  }
  EXPECT_NEAR(frames, 12, 1);  // 0.2 s of 1/60 s frames
  EXPECT_EQ(Label("UILoading/TextProgress"), "100%");
  EXPECT_TRUE(loading_->GetSceneObject()->ActiveSelf());
  int hide_frames = 0;
  while (loading_->GetSceneObject()->ActiveSelf() && hide_frames < 100) {
    Step();
    ++hide_frames;
  }
  // A fifth of a second is 12 frames; expecting 13 with a margin of one admits 12 to 14, so the
  // frame on which the wait begins or ends may fall either way.
  EXPECT_NEAR(hide_frames, 13, 1);
  EXPECT_EQ(screen_->hidden, 1);
}

TEST_F(UpdateScreensTest, ShowBoxShowsOneSlotPerButtonAndReplacesTheHandlers) {
  Load();
  int ok = 0, stay = 0;
  // A button is its handler, its label and whether a press closes the box. The handler may be
  // null, as for "取消" here.
  box_->ShowBox("提示", "第一次", {{[&] { ++ok; }, "确定", true}, {nullptr, "取消", true}});
  box_->ShowBox("提示", "网络错误", {{[&] { ++ok; }, "重试", true}});
  EXPECT_TRUE(Shown("UpdateRoot/MessageBox"));
  EXPECT_TRUE(Shown("UpdateRoot/MessageBox/Button1"));
  EXPECT_FALSE(Shown("UpdateRoot/MessageBox/Button2"));
  EXPECT_FALSE(Shown("UpdateRoot/MessageBox/Button3"));
  EXPECT_EQ(Label("UpdateRoot/MessageBox/Content"), "网络错误");
  EXPECT_EQ(Label("UpdateRoot/MessageBox/Button1/Label"), "重试");
  ASSERT_EQ(screen_->boxes.size(), 1u);
  // A copy, because the press below hides the box and BoxHidden then erases the map entry this
  // came from.
  const BoxView view = screen_->boxes.begin()->second;
  EXPECT_EQ(view.title, "提示");
  EXPECT_EQ(view.buttons, std::vector<std::string>{"重试"});
  view.press(0);
  EXPECT_EQ(ok, 1);  // one handler: the first ShowBox's is gone
  EXPECT_FALSE(Shown("UpdateRoot/MessageBox"));
  EXPECT_TRUE(screen_->boxes.empty());

  box_->ShowBox("提示", "下载中", {{[&] { ++stay; }, "暂停", false}, {nullptr, "继续", true}, {nullptr, "取消", true}});
  EXPECT_TRUE(Shown("UpdateRoot/MessageBox/Button3"));
  // The scene's own Button leads to the same handler as the host's press(index). This one was
  // given false as its last value, so the handler runs and the box stays up.
  Obj("UpdateRoot/MessageBox/Button1")->GetComponent<Button>()->Press();
  EXPECT_EQ(stay, 1);
  EXPECT_TRUE(Shown("UpdateRoot/MessageBox"));
  EXPECT_EQ(screen_->boxes.size(), 1u);
  box_->Hide();
  // Once the box is hidden its buttons take no press: Press reports false.
  EXPECT_FALSE(Obj("UpdateRoot/MessageBox/Button1")->GetComponent<Button>()->Press());
}

TEST_F(UpdateScreensTest, ACallbackMayShowTheBoxAgain) {
  Load();
  int second = 0;
  // The first button closes the box, and its handler shows the next message. That closing must not
  // take the new message with it, so after the press the box is still up, now with "二" and the
  // second handler.
  box_->ShowBox("提示", "一", {{[&] { box_->ShowBox("提示", "二", {{[&] { ++second; }, "确定", true}}); }, "下一步", true}});
  screen_->boxes.begin()->second.press(0);
  EXPECT_TRUE(Shown("UpdateRoot/MessageBox"));
  ASSERT_EQ(screen_->boxes.size(), 1u);
  EXPECT_EQ(screen_->boxes.begin()->second.content, "二");
  screen_->boxes.begin()->second.press(0);
  EXPECT_EQ(second, 1);
  EXPECT_FALSE(Shown("UpdateRoot/MessageBox"));
}

TEST_F(UpdateScreensTest, DomesticTitleAndTipsInSimplifiedChinese) {
  Load();
  Step();
  EXPECT_TRUE(Shown("UILoading/TitleDomestic"));
  EXPECT_TRUE(Shown("UILoading/Tips"));
  EXPECT_FALSE(Shown("UILoading/TitleOversea"));
}

class OverseaScreensTest : public UpdateScreensTest {
 protected:
  // Set in the constructor because SetUp, which runs later, hands lang_ to I18N_Mgr.
  OverseaScreensTest() { lang_ = EnLanguage::EN; }
};

TEST_F(OverseaScreensTest, OverseaTitleAndNoTipsInOtherLanguages) {
  Load();
  Step();
  EXPECT_FALSE(Shown("UILoading/TitleDomestic"));
  EXPECT_FALSE(Shown("UILoading/Tips"));
  EXPECT_TRUE(Shown("UILoading/TitleOversea"));
}

TEST_F(UpdateScreensTest, StaticsDoNothingWithoutALoadingScreen) {
  GameUILoading::main = nullptr;
  GameUILoading::MainSetTextTips("x");
  GameUILoading::SetActive(false);
  SceneObject* host = SceneObject::Create("host");
  Component* c = host->AddComponent<HotUpdateUIAnnouncement>();
  // With no loading screen to run on, the routine needs some other component as its host. It has
  // to finish within StartRoutine, since no frame is stepped before Done is checked.
  auto done = c->StartRoutine(GameUILoading::StepToEnd());
  EXPECT_TRUE(done.Done());
  EXPECT_TRUE(screen_->loading.empty());
}

TEST_F(UpdateScreensTest, AnnouncementIsReportedWhenItShows) {
  Load();
  auto* panel = Obj("UpdateRoot/Announcement")->GetComponent<HotUpdateUIAnnouncement>();
  // Text set on a hidden panel is kept but not reported. Activating the panel reports the kept
  // text, and a change while it is visible is reported at once, which gives the two entries in
  // this order.
  panel->SetText("停服维护中");
  EXPECT_TRUE(screen_->announcements.empty());  // hidden until used
  panel->GetSceneObject()->SetActive(true);
  panel->SetText("维护到十点");
  EXPECT_EQ(screen_->announcements, (std::vector<std::string>{"停服维护中", "维护到十点"}));
}

}  // namespace
}  // namespace corvid
