// Windows and layers, containers, and the widgets, each against the cases a game's
// screens put to it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "boot/service_hooks.h"
#include "platform/core/engine_loop.h"
#include "platform/core/log.h"
#include "platform/core/process_state.h"
#include "platform/core/scene_object.h"
#include "platform/render/texture2d.h"
#include "platform/ui/ui_event_system.h"
#include "support/script_fakes.h"
#include "ui/object_container.h"
#include "ui/ui_module.h"
#include "ui/ui_window.h"
#include "ui/widgets.h"

namespace corvid {
namespace {

// Builds small scene trees and drives the UI components through them, with the test itself acting
// as game loop and player. The fixture resets the process state before each test and holds the
// loop, and Element parents a new object before giving it a RectTransform of the asked size. Where
// a component's fields must be in place before it starts, its object is kept inactive until they
// are set. Frames pass only when a test steps the loop; pointer and drag input is handed straight
// to a widget or goes through the event system.
SceneObject* Element(const std::string& name, Vector2 size, SceneObject* parent = nullptr) {
  SceneObject* o = SceneObject::Create(name);
  if (parent) o->GetTransform()->SetParent(parent->GetTransform());
  o->AddComponent<RectTransform>()->sizeDelta = size;
  return o;
}

class UiTest : public ::testing::Test {
 protected:
  // The reset comes before the install, so the UI module is added to fresh state. engine_ is a
  // member and is therefore constructed before SetUp runs.
  void SetUp() override {
    ResetProcessState();
    InstallUiModule();
  }
  EngineLoop engine_;
};

TEST_F(UiTest, WindowsSortInTheirRootsLayerAndLayersFollowTheirWindow) {
  SceneObject* top = SceneObject::Create("Top");
  SceneObject* window = SceneObject::Create("Bag");
  // The window is put under its root before UIWindow is added, because the expectations right
  // after find the root's name, "Top", as the sorting layer with no frame in between.
  window->GetTransform()->SetParent(top->GetTransform());
  UIWindow* w = window->AddComponent<UIWindow>();
  EXPECT_EQ(w->canvas->sortingLayerName(), "Top");
  EXPECT_EQ(w->sortingGroup->sortingLayerName(), "Top");
  EXPECT_TRUE(w->canvas->overrideSorting);
  auto layer = [&](const char* name, int diff) {
    SceneObject* o = SceneObject::Create(name);
    o->GetTransform()->SetParent(window->GetTransform());
    // Inactive while layerDiff is set, so the layer first wakes with its final offset and not with
    // the default one.
    o->SetActive(false);
    UILayer* l = o->AddComponent<UILayer>();
    l->layerDiff = diff;
    o->SetActive(true);
    return l;
  };
  UILayer* fx = layer("Fx", 5);
  UILayer* model = layer("Model", -1);
  // The order is given before the layers have started, so they have to pick it up on starting: 100
  // + 5 = 105 and 100 - 1 = 99.
  w->SetSoringOrder(0, 100);
  engine_.Step(1.0 / 60);  // the layers start
  EXPECT_EQ(w->canvas->sortingOrder, 100);
  EXPECT_EQ(fx->thisCanvas->sortingOrder, 105);
  EXPECT_EQ(model->thisCanvas->sortingOrder, 99);
  EXPECT_EQ(fx->thisCanvas->sortingLayerName(), "Top");
  EXPECT_NE(fx->GetSceneObject()->GetComponent<GraphicRaycaster>(), nullptr);
  // Running layers follow at once, without a step: 200 + 5 = 205 and 200 - 1 = 199.
  w->SetSoringOrder(3, 200);
  EXPECT_EQ(w->depth, 3);
  EXPECT_EQ(fx->thisCanvas->sortingOrder, 205);
  EXPECT_EQ(model->thisSorintGroup->sortingOrder, 199);
  EXPECT_FALSE(w->sortingGroup->Enabled());  // the layers do the grouping
  // With one of the two layers gone the window's own group stays off; it comes back only when the
  // last layer is destroyed. DestroyImmediate makes this visible without a frame.
  Object::DestroyImmediate(fx->GetSceneObject());
  EXPECT_FALSE(w->sortingGroup->Enabled());
  Object::DestroyImmediate(model->GetSceneObject());
  EXPECT_TRUE(w->sortingGroup->Enabled());
}

TEST_F(UiTest, ContainersFindTheirObjectsByName) {
  SceneObject* holder = SceneObject::Create("Window");
  holder->SetActive(false);
  auto* c = holder->AddComponent<SceneObjectContainer>();
  SceneObject* ok = SceneObject::Create("Ok");
  Texture2D icon("icon", std::string());
  c->allObjects = {{"ok", ok}, {"icon", &icon}};
  EXPECT_EQ(c->FindObject("ok"), ok);  // before the component's own start: initialised on demand
  holder->SetActive(true);
  LogCapture log;
  // An entry of the wrong type gives null and one error line. A name that is not there gives null
  // silently, which is why the error count is still 1 after the next lookup.
  EXPECT_EQ(c->FindSceneObject("icon"), nullptr);
  EXPECT_EQ(log.Texts(LogLevel::Error), std::vector<std::string>{"icon is not a SceneObject, its type is Texture2D"});
  EXPECT_EQ(c->FindSceneObject("none"), nullptr);
  EXPECT_EQ(log.Texts(LogLevel::Error).size(), 1u);
  // Two separate calls, to show that each result is the caller's own: growing a leaves b at two
  // names. The names come sorted, although "ok" was listed first.
  std::vector<std::string> a = c->GetNames(), b = c->GetNames();
  EXPECT_EQ(a, (std::vector<std::string>{"icon", "ok"}));
  a.push_back("changed");
  EXPECT_EQ(b.size(), 2u);
  auto* oc = holder->AddComponent<ObjectContainer>();
  oc->allObjects["ok"] = ok;
  EXPECT_EQ(Services().object_container_get(*oc, "ok"), ok);
  EXPECT_EQ(Services().object_container_get(*oc, "nope"), nullptr);
}

TEST_F(UiTest, TheCirclePadStaysWithinItsRadius) {
  SceneObject* pad = Element("Pad", {200, 200});
  pad->SetActive(false);
  auto* circle = pad->AddComponent<ScrollCircle>();
  SceneObject* knob = Element("Knob", {40, 40}, pad);
  circle->content = knob->GetComponent<RectTransform>();
  pad->SetActive(true);
  engine_.Step(1.0 / 60);
  // Half of the pad's 200 px width.
  EXPECT_FLOAT_EQ(circle->Radius(), 100);
  PointerEventData d;
  d.position = d.pressPosition = {960 + 150, 540};  // 150 px right of the centre
  circle->OnPointerDown(d);
  // The press lies 150 px out, beyond the radius, so the knob is held at 100 and the force is 100
  // / 100 = 1 along x.
  EXPECT_EQ(knob->GetComponent<RectTransform>()->anchoredPosition, Vector2(100, 0));
  EXPECT_EQ(circle->ForceVector(), Vector2(1, 0));
  circle->OnPointerUp(d);
  EXPECT_EQ(circle->ForceVector(), Vector2());
}

TEST_F(UiTest, PagesSnapToTheNearestAndAutoPagingWraps) {
  SceneObject* view = Element("Pages", {100, 100});
  view->SetActive(false);
  auto* scroll = view->AddComponent<ScrollRect>();
  SceneObject* content = Element("Content", {500, 100}, view);
  for (int i = 0; i < 5; ++i) Element("Page" + std::to_string(i), {100, 100}, content);
  scroll->content = content->GetComponent<RectTransform>();
  auto* pages = view->AddComponent<PageScrollView>();
  pages->IsAutoScroll = false;
  view->SetActive(true);
  engine_.Step(1.0 / 60);
  // Content 500 wide in a view 100 wide leaves 400 to scroll, so page i rests at i * 100 / 400.
  EXPECT_EQ(pages->Pages(), (std::vector<float>{0, 0.25f, 0.5f, 0.75f, 1}));
  // 0.4 is 0.1 away from page 2 at 0.5 and 0.15 away from page 1 at 0.25.
  EXPECT_EQ(pages->NearestPage(0.4f), 2);
  EXPECT_EQ(pages->NearestPage(0.375f), 1);  // a tie goes to the lower index
  scroll->SetHorizontalNormalizedPosition(0.4f);
  PointerEventData d;
  // The drag itself moves nothing; ending it picks the page nearest to the position set above.
  pages->OnBeginDrag(d);
  pages->OnEndDrag(d);
  EXPECT_EQ(pages->CurrentIndex, 2);
  // The cap of 240 frames (4 s) turns a movement that never ends into a failed expectation instead
  // of a hang.
  for (int i = 0; i < 240 && pages->IsMoving(); ++i) engine_.Step(1.0 / 60);  // about 3.3 s
  EXPECT_FLOAT_EQ(scroll->horizontalNormalizedPosition(), 0.5f);
  pages->CurrentIndex = 4;
  pages->IsAutoScroll = true;
  pages->AutoTime = 0.1f;
  // Ten frames are about 0.167 s, longer than one AutoTime of 0.1 s and shorter than two, so
  // exactly one page turn is expected.
  for (int i = 0; i < 10; ++i) engine_.Step(1.0 / 60);
  EXPECT_EQ(pages->CurrentIndex, 0);  // from the last page back to the first
}

TEST_F(UiTest, SmallWidgets) {
  // SpriteSwitcher: an index at the array's length changes nothing.
  SceneObject* o = Element("Icon", {10, 10});
  auto* image = o->AddComponent<UIImage>();
  auto* sw = o->AddComponent<SpriteSwitcher>();
  // Neither sprite has a texture; the checks tell them apart by pointer alone.
  auto s0 = std::make_shared<Sprite>(nullptr), s1 = std::make_shared<Sprite>(nullptr);
  sw->spriteArr = {s0, s1};
  sw->Switch(1);
  EXPECT_EQ(image->sprite, s1);
  sw->Switch(2);
  EXPECT_EQ(sw->curIndex, 1);
  EXPECT_EQ(image->sprite, s1);
  // FindEx: "A/B" is the "B" under the first "A" in walk order.
  SceneObject* root = SceneObject::Create("Root");
  SceneObject* a1 = SceneObject::Create("A");
  a1->GetTransform()->SetParent(root->GetTransform());
  SceneObject* deep = SceneObject::Create("X");
  deep->GetTransform()->SetParent(a1->GetTransform());
  SceneObject* b1 = SceneObject::Create("B");
  // This B sits two levels below its A, while b2 is a direct child of the second A. Finding b1
  // shows that the search goes below direct children and that the first A wins.
  b1->GetTransform()->SetParent(deep->GetTransform());
  SceneObject* a2 = SceneObject::Create("A");
  a2->GetTransform()->SetParent(root->GetTransform());
  SceneObject* b2 = SceneObject::Create("B");
  b2->GetTransform()->SetParent(a2->GetTransform());
  EXPECT_EQ(TransformExtensions::FindEx(root->GetTransform(), "A/B"), b1->GetTransform());
  EXPECT_EQ(TransformExtensions::FindEx(root->GetTransform(), "A/C"), nullptr);
  // CircleImage: 102 vertices, 100 triangles.
  SceneObject* disc = Element("Disc", {100, 100});
  auto* circle = disc->AddComponent<CircleImage>();
  VertexHelper vh;
  circle->Rebuild(vh);
  EXPECT_EQ(vh.CurrentVertCount(), CircleImage::kVertices);
  // Three indices for each of the 100 triangles.
  EXPECT_EQ(vh.CurrentIndexCount(), 300);
  // Half of the 100 px width, so vertex 1 lies on the rim.
  EXPECT_NEAR(vh.Vertices()[1].position.x, 50, 1e-4);
}

TEST_F(UiTest, ALongPressIsNoClickWhenTheListenerSaysSo) {
  SceneObject* o = Element("Button", {100, 100});
  auto* l = EventTriggerListener::Get(o);
  // A second Get hands back the same listener, so callbacks set through one pointer hold for the
  // other.
  EXPECT_EQ(EventTriggerListener::Get(o), l);
  int clicks = 0, long_presses = 0;
  l->onPointerClick = [&](PointerEventData&) { ++clicks; };
  l->onLongTimePressed = [&] { ++long_presses; };
  l->ignoreLongTimePress = true;
  auto press = [&](double seconds) {
    UIEventSystem::PointerDown(0, {960, 540});
    // The 1e-9 keeps rounding in the summed t from adding a step: 0.2 s gives four steps of 0.05
    // and 0.3 s gives six. The long-press limit lies between these two times.
    for (double t = 0; t < seconds - 1e-9; t += 0.05) engine_.Step(0.05);
    UIEventSystem::PointerUp(0, {960, 540});
  };
  press(0.2);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(long_presses, 0);
  press(0.3);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(long_presses, 1);
}

TEST_F(UiTest, AListRefreshThatRaisesIsLoggedAndTheListGoesOn) {
  SceneObject* view = Element("List", {100, 200});
  view->SetActive(false);
  auto* list = view->AddComponent<LoopVerticalScrollRectEx>();
  SceneObject* content = Element("Content", {100, 0}, view);
  list->content = content->GetComponent<RectTransform>();
  list->itemTemplate = ObjectTemplate::FromJson(R"({"name": "Row", "components": [{"type": "RectTransform"}]})", "row");
  list->cellSize = {100, 100};
  list->totalCount = 5;
  view->SetActive(true);
  // A refresh function that raises for item 1, as a script's can.
  auto fn = std::make_shared<test::RecordingFunction>();
  // args[1] is the item index, and returning false stands for the raised error.
  fn->onCall = [](std::span<const ScriptValue> args) { return std::get<int64_t>(args[1]) != 1; };
  list->SetRefreshCallback(fn);
  LogCapture log;
  list->RefillCells();
  // Items 0, 1 and 2 of the five are refreshed, so item 2 still gets its call after item 1 failed.
  // The assertion stops the test before the loop could index a missing call.
  ASSERT_EQ(fn->calls.size(), 3u);
  for (int64_t i = 0; i < 3; ++i) EXPECT_EQ(std::get<int64_t>(fn->calls[i][1]), i);
  EXPECT_TRUE(log.Contains("the refresh of item 1 raised an error"));
}

}  // namespace
}  // namespace corvid
