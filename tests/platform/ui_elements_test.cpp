// The UI element kinds: layout of rectangles in their parents, labels that
// count their changes, sliders that clamp, buttons and their listeners.
#include <gtest/gtest.h>

#include "platform/core/engine_loop.h"
#include "platform/input/input.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/ui/button.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

namespace corvid {
namespace {

TEST(UiElementsTest, RectanglesLayOutInTheirParents) {
  EngineLoop engine;
  Screen::SetSize(1000, 500);
  engine.LoadSceneNow(*Scene::FromJson(R"({"name": "t", "objects": [
    {"name": "Root", "components": [{"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}}],
     "children": [
      {"name": "Bar", "components": [{"type": "RectTransform", "fields": {
         "anchorMin": [0.1, 0], "anchorMax": [0.9, 0], "pivot": [0.5, 0], "anchoredPosition": [0, 20], "sizeDelta": [0, 30]}}],
       "children": [{"name": "Fill", "components": [{"type": "RectTransform", "fields": {
         "anchorMin": [0, 0], "anchorMax": [0.5, 1], "pivot": [0, 0.5], "sizeDelta": [-10, -10]}}]}]},
      {"name": "Box", "components": [{"type": "RectTransform", "fields": {"sizeDelta": [200, 100], "anchoredPosition": [50, 0]}}]}
     ]}]})", "ui.json"));
  auto rect = [](const char* path) { return SceneObject::Find(path)->GetComponent<RectTransform>()->WorldRect(); };
  EXPECT_EQ(rect("Root"), Rect(0, 0, 1000, 500));
  // The anchors span 0.1 to 0.9 of 1000, giving x 100 and width 800. The vertical anchors
  // coincide, so the height is the sizeDelta of 30, and pivot y 0 puts the bottom edge at 20.
  EXPECT_EQ(rect("Root/Bar"), Rect(100, 20, 800, 30));
  // Half of Bar's 800 is 400, less 10 gives 390; pivot x 0 keeps the left edge at 100. The height
  // is 30 - 10 = 20, and the middle pivot splits the loss, so y is 20 + 5.
  EXPECT_EQ(rect("Root/Bar/Fill"), Rect(100, 25, 390, 20));
  // Box sets no anchors or pivot and is placed from the centre: 500 + 50 - 100 = 450 across and
  // 250 - 50 = 200 up.
  EXPECT_EQ(rect("Root/Box"), Rect(450, 200, 200, 100));
  // In its own space the pivot is the origin.
  EXPECT_EQ(SceneObject::Find("Root/Box")->GetComponent<RectTransform>()->rect(), Rect(-100, -50, 200, 100));
  // The screen size is static, so it is put back for the tests that follow.
  Screen::SetSize(1920, 1080);
}

TEST(UiElementsTest, TextCountsOnlyRealChanges) {
  EngineLoop engine;
  Text* t = SceneObject::Create("label")->AddComponent<Text>();
  t->SetText("a");
  // Only differences from this count are checked, so its starting value does not matter.
  const uint64_t v = t->Version();
  t->SetText("a");
  EXPECT_EQ(t->Version(), v);
  t->SetText("b");
  EXPECT_EQ(t->Version(), v + 1);
}

TEST(UiElementsTest, SliderClampsAndReportsChanges) {
  EngineLoop engine;
  Slider* s = SceneObject::Create("bar")->AddComponent<Slider>();
  std::vector<float> seen;
  s->onValueChanged.AddListener([&](float v) { seen.push_back(v); });
  s->SetValue(0.5f);
  s->SetValue(0.5f);
  // The range is still 0 to 1 here, so 7 becomes 1, and listeners get the clamped value.
  s->SetValue(7.0f);
  // NaN is ignored: it reaches no listener and leaves the value at 1, which is 0.1 of the 0 to 10
  // range set next.
  s->SetValue(std::nanf(""));
  s->SetRange(0, 10);
  EXPECT_FLOAT_EQ(s->normalizedValue(), 0.1f);
  s->SetRange(4, 2);  // swapped ends still make a range; the value follows it
  EXPECT_EQ(s->minValue(), 2);
  // The repeated 0.5 and the wider range report nothing, as the value stays put. The range 2 to 4
  // lifts the value from 1 to 2, which is reported.
  EXPECT_EQ(seen, (std::vector<float>{0.5f, 1.0f, 2.0f}));
}

TEST(UiElementsTest, ButtonPressesOnlyWhenLiveAndInteractable) {
  EngineLoop engine;
  SceneObject* o = SceneObject::Create("button");
  Button* b = o->AddComponent<Button>();
  std::vector<int> calls;
  const uint64_t first = b->onClick.AddListener([&] { calls.push_back(1); });
  // A listener that changes the list while the click is under way.
  b->onClick.AddListener([&] {
    calls.push_back(2);
    // This also removes the listener now running, which still uses its captures on the next line,
    // so the event must keep it alive until it returns.
    b->onClick.RemoveAllListeners();
    b->onClick.AddListener([&] { calls.push_back(3); });
  });
  EXPECT_TRUE(b->Press());
  // The listener added during the click waits for the next press.
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
  EXPECT_TRUE(b->Press());
  // Only 3 is added: the first two listeners are gone.
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 3}));
  b->onClick.RemoveListener(first);  // long gone: nothing happens
  b->interactable = false;
  EXPECT_FALSE(b->Press());
  b->interactable = true;
  o->SetActive(false);
  EXPECT_FALSE(b->Press());
  // The refused presses called no listener.
  EXPECT_EQ(calls.size(), 3u);
}

}  // namespace
}  // namespace corvid
