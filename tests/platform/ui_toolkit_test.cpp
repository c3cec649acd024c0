// The UI toolkit: sorting of canvases, scroll rectangles, layout groups, the
// recycling list, and pointer events delivered to the element under a point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/engine_loop.h"
#include "platform/core/process_state.h"
#include "platform/input/input.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/loop_scroll_rect.h"
#include "platform/ui/ui_event_system.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_raycast.h"
#include "platform/ui/ui_snapshot.h"

namespace corvid {
namespace {

// The engine loop is a member, so it is constructed with the fixture, before SetUp calls
// ResetProcessState for the test.
class UiToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
  }
  // Makes an object of the given size and leaves its anchors and pivot at their defaults. Without
  // a parent it stays a root, centred on the 1920 x 1080 screen, which is why the tests below aim
  // at (960, 540).
  SceneObject* Element(const std::string& name, Vector2 size, SceneObject* parent = nullptr) {
    SceneObject* o = SceneObject::Create(name);
    if (parent) o->GetTransform()->SetParent(parent->GetTransform());
    o->AddComponent<RectTransform>()->sizeDelta = size;
    return o;
  }
  EngineLoop engine_;
};

TEST_F(UiToolkitTest, TheTopmostCanvasTakesThePointer) {
  SceneObject* back = Element("Back", {400, 400});
  back->AddComponent<Canvas>()->sortingOrder = 5;
  back->AddComponent<UIImage>();
  SceneObject* front = Element("Front", {400, 400});
  Canvas* c = front->AddComponent<Canvas>();
  c->SetSortingLayerName("Top");  // a later layer draws above every order of "Default"
  c->sortingOrder = -10;
  front->AddComponent<UIImage>();
  // Both squares have the same size and place, so sorting alone decides which hit comes first.
  std::vector<UIRaycastResult> hits;
  UIRaycaster::RaycastAll({960, 540}, hits);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].object, front);
  // An image that is no raycast target drops out of the hits instead of blocking what lies behind
  // it. The same vector is passed again, so a size of 1 also shows that the call replaces old
  // results rather than adding to them.
  front->GetComponent<UIImage>()->raycastTarget = false;
  UIRaycaster::RaycastAll({960, 540}, hits);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].object, back);
}

TEST_F(UiToolkitTest, ClicksAndDragsReachTheirHandlers) {
  SceneObject* view = Element("View", {400, 200});
  auto* scroll = view->AddComponent<ScrollRect>();
  view->AddComponent<UIImage>();
  SceneObject* content = Element("Content", {1200, 200}, view);
  // Centred, the 1200 px content would start at -600 while the 400 px view starts at -200, so a
  // shift of 400 lines up the left edges.
  content->GetComponent<RectTransform>()->anchoredPosition = {400, 0};  // its left edge at the view's left
  scroll->content = content->GetComponent<RectTransform>();
  scroll->vertical = false;
  SceneObject* button = Element("Ok", {100, 100}, content);
  int clicks = 0;
  button->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });
  // The button's -400 cancels the content's +400.
  button->GetComponent<RectTransform>()->anchoredPosition = {-400, 0};  // at the screen centre
  EXPECT_FLOAT_EQ(scroll->horizontalNormalizedPosition(), 0);

  UIEventSystem::PointerDown(0, {960, 540});
  UIEventSystem::PointerUp(0, {962, 540});  // within the drag threshold: a click
  EXPECT_EQ(clicks, 1);

  // A press on the button that moves far is the scroll view's drag, not a click.
  UIEventSystem::PointerDown(0, {960, 540});
  UIEventSystem::PointerMove(0, {760, 540});
  // Two moves of 200 px carry the content from 400 to 0. The button travels along to x = 560, so
  // the pointer is released right over it, and only the drag keeps this from being a second click.
  UIEventSystem::PointerMove(0, {560, 540});
  UIEventSystem::PointerUp(0, {560, 540});
  EXPECT_EQ(clicks, 1);
  EXPECT_FLOAT_EQ(content->GetComponent<RectTransform>()->anchoredPosition.x, 0);  // moved 400 px left
  // The content can travel 1200 - 400 = 800 px, and 400 of them are done.
  EXPECT_FLOAT_EQ(scroll->horizontalNormalizedPosition(), 0.5f);
  // The far end lies the whole 800 px from the start: 400 - 800 = -400.
  scroll->SetHorizontalNormalizedPosition(1);
  EXPECT_FLOAT_EQ(content->GetComponent<RectTransform>()->anchoredPosition.x, -400);
  scroll->SetContentAnchoredPosition({-5000, 0});  // clamped at the end
  EXPECT_FLOAT_EQ(content->GetComponent<RectTransform>()->anchoredPosition.x, -400);
}

TEST_F(UiToolkitTest, ALayoutGroupPlacesItsChildrenFromTheTopLeft) {
  SceneObject* list = Element("List", {300, 0});
  auto* layout = list->AddComponent<VerticalLayoutGroup>();
  layout->spacing = 10;
  layout->paddingTop = 5;
  layout->fitContent = true;
  SceneObject* a = Element("A", {300, 50}, list);
  SceneObject* b = Element("B", {300, 30}, list);
  // Lays out at once, since this test steps no frame that could do it.
  LayoutRebuilder::ForceRebuildLayoutImmediate(list->GetComponent<RectTransform>());
  // Positions run from the list's top left corner to the child's centre: x is 300 / 2, and y is
  // the padding of 5 plus half of 50, negative because y points up.
  EXPECT_EQ(a->GetComponent<RectTransform>()->anchoredPosition, Vector2(150, -30));
  EXPECT_EQ(b->GetComponent<RectTransform>()->anchoredPosition, Vector2(150, -(5 + 50 + 10 + 15)));
  // The list began with height 0 and is fitted to 5 + 50 + 10 + 30 = 95; its width stays.
  EXPECT_EQ(list->GetComponent<RectTransform>()->sizeDelta, Vector2(300, 95));
}

TEST_F(UiToolkitTest, TheRecyclingListMakesItemsForTheVisibleRangeOnly) {
  SceneObject* view = Element("View", {200, 300});
  auto* list = view->AddComponent<LoopVerticalScrollRect>();
  SceneObject* content = Element("Content", {200, 0}, view);
  // With anchors and pivot at the top middle, the content's y is the distance scrolled down, and
  // its height grows downwards from the view's top edge.
  content->GetComponent<RectTransform>()->anchorMin = {0.5f, 1};
  content->GetComponent<RectTransform>()->anchorMax = {0.5f, 1};
  content->GetComponent<RectTransform>()->pivot = {0.5f, 1};
  list->content = content->GetComponent<RectTransform>();
  list->itemTemplate = ObjectTemplate::FromJson(
      R"({"name": "Item", "components": [{"type": "RectTransform"}]})", "item");
  list->cellSize = {200, 100};
  list->totalCount = 10000;
  std::vector<int> refreshed;
  // Added before RefillCells, or the refreshes of the first four items would be missed.
  list->onRefreshItem.AddListener([&](SceneObject*, int index) { refreshed.push_back(index); });
  list->RefillCells();
  EXPECT_EQ(list->ItemCount(), 4);  // 3 visible and one more
  EXPECT_EQ(refreshed, (std::vector<int>{0, 1, 2, 3}));
  refreshed.clear();
  // The view now spans 150 to 450, which touches cells 1 to 4. Cell 0 is out of sight, so its item
  // can serve index 4.
  list->SetContentAnchoredPosition({0, 150});  // one and a half cells down
  engine_.Step(1.0 / 60);
  EXPECT_EQ(list->FirstShownIndex(), 1);
  EXPECT_EQ(refreshed, (std::vector<int>{4}));  // one item re-used for the next index
  EXPECT_EQ(list->ItemCount(), 4);
  // The content is as tall as all 10000 cells of 100, though only four items exist.
  EXPECT_EQ(content->GetComponent<RectTransform>()->sizeDelta.y, 1000000);
}

TEST_F(UiToolkitTest, ASnapshotDrawsCanvasesInOrderWithTheirText) {
  SceneObject* back = Element("Back", {400, 300});
  back->AddComponent<Canvas>()->sortingOrder = 1;
  back->AddComponent<UIImage>()->color = Color(0, 0, 1, 1);
  SceneObject* label = Element("Label", {400, 60}, back);
  label->GetComponent<RectTransform>()->anchoredPosition = {0, 100};
  Text* text = label->AddComponent<Text>();
  text->SetText("<color=#fff>背包 Bag</color>");
  text->fontSize = 40;
  text->color = Color(1, 1, 1, 1);
  SceneObject* front = Element("Front", {100, 100});  // a lower order: drawn first, under the back
  front->AddComponent<Canvas>()->sortingOrder = 0;
  front->AddComponent<UIImage>()->color = Color(1, 0, 0, 1);
  const Image shot = UISnapshot::Capture();
  ASSERT_EQ(shot.width, 1920);
  // Takes y counted from the bottom, as the UI does, while the image's rows start at the top: y_up
  // 0 is the last row. A pixel is four bytes.
  auto pixel = [&](int x, int y_up) {
    const uint8_t* p = shot.Row(shot.height - 1 - y_up) + size_t(x) * 4;
    return Color32{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(pixel(960, 540).b, 255);  // the back canvas covers the red square
  EXPECT_EQ(pixel(960, 540).r, 0);
  EXPECT_EQ(pixel(100, 100).b, 32);   // background
  int lit = 0;  // white glyph pixels in the label's box
  // The label's centre is at 540 + 100 = 640, so its 400 x 60 box covers x from 760 to 1160 and y
  // from 610 to 670. The blue canvas has no red or green, so pixels strong in both must come from
  // the glyphs.
  for (int y = 610; y < 670; ++y)
    for (int x = 760; x < 1160; ++x) lit += pixel(x, y).r > 200 && pixel(x, y).g > 200;
  EXPECT_GT(lit, 200);
}

}  // namespace
}  // namespace corvid
