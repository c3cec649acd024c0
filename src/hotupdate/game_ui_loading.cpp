#include "hotupdate/game_ui_loading.h"

#include <algorithm>
#include <cmath>

#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/ui/host_screen.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "ui/i18n/i18n_mgr.h"

namespace corvid {

Handle<GameUILoading> GameUILoading::main;
const std::array<std::string, 3> GameUILoading::POSTFIXS{".", "..", "..."};

namespace {
void Show(const Handle<SceneObject>& object, bool active) {
  if (SceneObject* o = object.Get()) o->SetActive(active);
}
}  // namespace

void GameUILoading::Awake() { main = this; }

void GameUILoading::Start() {
  Show(titleDomestic, false);
  Show(titleOversea, false);
  if (I18N_Mgr::Instance().CurLanguage == EnLanguage::ZH_CN) {
    Show(titleDomestic, true);
    Show(Tips, true);
  } else {
    Show(titleOversea, true);
    Show(Tips, false);
  }
}

void GameUILoading::SetTextProgress(std::string_view text) {
  if (Text* t = textLoadingProgress.Get()) t->SetText(text);
}

void GameUILoading::SetTextTips(std::string_view text) {
  if (Text* t = textLoadingTips.Get()) t->SetText(text);
}

void GameUILoading::SetSliderProgress(float value) {
  if (Slider* s = sliderLoadingProgress.Get()) s->SetValue(value);
}

void GameUILoading::MainSetTextProgress(std::string_view text) {
  if (GameUILoading* m = main.Get()) m->SetTextProgress(text);
}

void GameUILoading::MainSetTextTips(std::string_view text) {
  if (GameUILoading* m = main.Get()) m->SetTextTips(text);
}

void GameUILoading::MainSetSliderProgress(float value) {
  if (GameUILoading* m = main.Get()) m->SetSliderProgress(value);
}

void GameUILoading::SetActive(bool enabled) {
  if (GameUILoading* m = main.Get()) m->GetSceneObject()->SetActive(enabled);
}

void GameUILoading::ShowLoading(std::string_view content, float progress) {
  GameUILoading* m = main.Get();
  if (m == nullptr) return;
  // The dots advance every half second of real time: at 1.2 s, 2.4 mod 3 gives k = 2 and "..."; at
  // 1.7 s, 3.4 mod 3 gives k = 0 and ".".
  const int k = static_cast<int>(std::fmod(2.0 * Time::RealtimeSinceStartup(), 3.0));
  std::string tip(content);
  tip += POSTFIXS[static_cast<size_t>(std::clamp(k, 0, 2))];
  m->SetTextTips(tip);
  // Rounded down, so 0.999 reads "99%" and "100%" appears only once progress reaches 1.
  m->SetTextProgress(std::to_string(static_cast<long long>(std::floor(progress * 100.0))) + "%");
  m->SetSliderProgress(progress);
}

Routine GameUILoading::SetLoadingInCo(std::string content, float progress) {
  ShowLoading(content, progress);
  co_await NextFrame{};
}

Routine GameUILoading::StepToEnd() {
  GameUILoading* m = main.Get();
  if (m == nullptr) co_return;
  const Slider* slider = m->sliderLoadingProgress.Get();
  float v = slider ? slider->value() : 0.0f;
  while (v < 1.0f) {
    // The clamp lands the bar exactly on 1: from 0.98 a frame of 0.05 s gives 1.0, not 1.03, and
    // the loop ends.
    v = std::clamp(v + static_cast<float>(Time::DeltaTime()), 0.0f, 1.0f);
    MainSetSliderProgress(v);
    MainSetTextProgress(std::to_string(std::lround(v * 100.0f)) + "%");
    co_await NextFrame{};
  }
  co_await WaitForSeconds{0.2};
  SetActive(false);
}

void GameUILoading::OnEnable() { reported_ = false; }

void GameUILoading::OnDisable() {
  if (reported_) HostScreen::Current().LoadingHidden();
  reported_ = false;
}

void GameUILoading::LateUpdate() {
  const Text* tips = textLoadingTips.Get();
  const Text* progress = textLoadingProgress.Get();
  const Slider* slider = sliderLoadingProgress.Get();
  const uint64_t tips_version = tips ? tips->Version() : 0;
  const uint64_t progress_version = progress ? progress->Version() : 0;
  const float value = slider ? slider->value() : 0.0f;
  // Label versions stand in for their texts, which avoids comparing strings each frame. A missing
  // widget counts as version 0 or value 0.
  if (reported_ && tips_version == shown_tips_ && progress_version == shown_progress_ && value == shown_value_) return;
  shown_tips_ = tips_version;
  shown_progress_ = progress_version;
  shown_value_ = value;
  reported_ = true;
  HostScreen::Current().LoadingShown(tips ? tips->text() : "", progress ? progress->text() : "", value);
}

}  // namespace corvid
