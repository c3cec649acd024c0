// UI: re-sorting 1,000 windows of five layers each after a reorder (goal
// <= 200 us); a recycling list of 10,000 items scrolled through at 60 frames
// a second, the list's own per-frame work (goal <= 20 us a frame); an SDK
// call and its answer through the activity stand-in, main-thread time
// (goal <= 5 us).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine_loop.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/ui/loop_scroll_rect.h"
#include "sdk/pelican_sdk.h"
#include "sdk/sdk_activity_stand_in.h"
#include "ui/ui_window.h"

using namespace corvid;

static void SortWindowsAfterReorder(benchmark::State& state) {
  EngineLoop engine;
  SceneObject* root = SceneObject::Create("Normal");
  std::vector<UIWindow*> windows;
  for (int w = 0; w < 1000; ++w) {
    SceneObject* o = SceneObject::Create("Window");
    o->GetTransform()->SetParent(root->GetTransform());
    windows.push_back(o->AddComponent<UIWindow>());
    for (int l = 0; l < 5; ++l) {
      SceneObject* lo = SceneObject::Create("Layer");
      lo->GetTransform()->SetParent(o->GetTransform());
      lo->AddComponent<UILayer>()->layerDiff = l * 2 - 4;
    }
  }
  engine.Step(1.0 / 60);  // the layers start and register
  int shift = 0;
  for (auto _ : state) {
    ++shift;  // every window moves: the script-side manager re-stacks them all
    for (size_t i = 0; i < windows.size(); ++i)
      windows[i]->SetSoringOrder(static_cast<int>(i), static_cast<int>((i + shift) % windows.size()) * 10);
  }
  state.counters["us_per_reorder"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(SortWindowsAfterReorder)->Unit(benchmark::kMicrosecond);

class ListView : public LoopVerticalScrollRect {
 public:
  void Step() { LateUpdate(); }
};

static void RecyclingListScroll(benchmark::State& state) {
  EngineLoop engine;
  SceneObject* view = SceneObject::Create("List");
  view->AddComponent<RectTransform>()->sizeDelta = {400, 800};
  auto* list = view->AddComponent<ListView>();
  SceneObject* content = SceneObject::Create("Content");
  content->GetTransform()->SetParent(view->GetTransform());
  RectTransform* c = content->AddComponent<RectTransform>();
  c->anchorMin = c->anchorMax = c->pivot = {0.5f, 1};
  list->content = c;
  list->itemTemplate = ObjectTemplate::FromJson(R"({"name": "Row", "components": [{"type": "RectTransform"}]})", "row");
  list->cellSize = {400, 80};
  list->totalCount = 10000;
  long refreshed = 0;
  list->onRefreshItem.AddListener([&](SceneObject*, int) { ++refreshed; });
  list->RefillCells();
  const float end = 10000 * 80.0f - 800;
  float y = 0;
  for (auto _ : state) {
    y += 1200.0f / 60;  // 1,200 px a second
    if (y > end) y = 0;
    c->anchoredPosition = {0, y};
    list->Step();
  }
  state.counters["items"] = list->ItemCount();
  state.counters["refreshes_per_frame"] = static_cast<double>(refreshed) / static_cast<double>(state.iterations());
}
BENCHMARK(RecyclingListScroll)->Unit(benchmark::kMicrosecond);

class Count : public ScriptFunction {
 public:
  bool SameAs(const ScriptRef& o) const override { return this == &o; }
  void Call(std::span<const ScriptValue>) override { ++calls; }
  long calls = 0;
};

static void SdkCallAndAnswer(benchmark::State& state) {
  auto activity = std::make_shared<SdkActivityStandIn>();
  activity->SetAnswer("Pay", std::nullopt);  // the answer is delivered below, as the posted message does
  AndroidActivity::SetCurrent(activity);
  PelicanSdk::ResetInstance();
  PelicanSdk::SetKind(PelicanSdk::Kind::Android);
  EngineLoop engine;
  PelicanSdk* sdk = PelicanSdk::Instance();
  sdk->Init();
  auto handler = std::make_shared<Count>();
  const std::string answer = PelicanSdkDefault::PayResult();
  // Main-thread time only: the request (forwarded to the stand-in's thread)
  // and the answer message's delivery to the handler; the stand-in's own
  // thread is not timed.
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    sdk->Pay("order", handler);
    SceneObject::Find("PelicanSdk")->SendMessage("PayCallBack", answer);
    const auto stop = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    activity->Drain();
  }
  state.counters["answers"] = static_cast<double>(handler->calls);
  PelicanSdk::ResetInstance();
  AndroidActivity::SetCurrent(nullptr);
}
BENCHMARK(SdkCallAndAnswer)->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
