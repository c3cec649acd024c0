// I18N_PreText.Translate of a present key with 2,000 entries (keys of the
// length of real update texts), and what the loading screen costs a frame
// when nothing on it changes: the engine frame with the screen and the
// terminal presenter against the same frame without them. The "writes"
// counter is the number of status-line draws in the measured frames.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "hotupdate/game_ui_loading.h"
#include "hotupdate/hotupdate_module.h"
#include "hotupdate/update_screens.h"
#include "platform/core/engine_loop.h"
#include "platform/core/scene.h"
#include "platform/core/terminal.h"
#include "platform/ui/terminal_screen.h"
#include "ui/i18n/i18n_mgr.h"
#include "ui/i18n/i18n_module.h"
#include "ui/i18n/i18n_pre_text.h"

namespace corvid {
namespace {

constexpr int kEntries = 2000;

std::string Key(int i) { return "更新过程中如遇卡顿，可重启尝试！第" + std::to_string(i) + "条"; }

void BM_TranslatePresentKey(benchmark::State& state) {
  I18PreTextLst list;
  for (int i = 0; i < kEntries; ++i) {
    I18PreText p;
    p.zh_cn = Key(i);
    p.en = "If the update gets stuck, try restarting! #" + std::to_string(i);
    list.content.push_back(std::move(p));
  }
  I18N_PreText::Load(list, "bench");
  I18N_Mgr::Instance().CurLanguage = EnLanguage::EN;
  std::vector<std::string> keys;
  for (int i = 0; i < 64; ++i) keys.push_back(Key(i * 31 % kEntries));
  size_t n = 0;
  for (auto _ : state) {
    const std::string& text = I18N_PreText::Translate(keys[n++ & 63]);
    benchmark::DoNotOptimize(text.data());
  }
  I18N_PreText::Reset();
}
BENCHMARK(BM_TranslatePresentKey);

int g_writes = 0;
void CountWrite(std::string_view) { ++g_writes; }

void BM_FrameWithIdleLoadingScreen(benchmark::State& state) {
  const bool with_screen = state.range(0) != 0;
  InstallI18nModule();
  InstallHotUpdateModule();
  Terminal::SetSinkForTesting(&CountWrite);
  Terminal::SetTtyForTesting(true);
  TerminalScreen::Options options;
  options.read_keys = false;
  if (with_screen) HostScreen::Install(std::make_unique<TerminalScreen>(std::move(options)));
  {
    EngineLoop engine;
    if (with_screen) {
      const std::string scene = "{\"name\": \"b\", \"objects\": [" + std::string(UpdateScreensJson()) + "]}";
      engine.LoadSceneNow(*Scene::FromJson(scene, "bench"));
      GameUILoading::ShowLoading("正在初始化环境", 0.5f);
    }
    for (int i = 0; i < 10; ++i) engine.Step(0.0);  // nothing moves: the dots keep their count
    g_writes = 0;
    for (auto _ : state) engine.Step(0.0);
    state.counters["writes"] = g_writes;
  }
  HostScreen::Install(nullptr);
  Terminal::SetTtyForTesting(false);
  Terminal::SetSinkForTesting(nullptr);
}
BENCHMARK(BM_FrameWithIdleLoadingScreen)->Arg(0)->Arg(1);

}  // namespace
}  // namespace corvid


BENCHMARK_MAIN();
