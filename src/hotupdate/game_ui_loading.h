#pragma once
// GameUILoading: the loading screen of start-up and the update: a tip line
// with cycling dots, a percentage text, a progress bar and a regional title.
// The latest one created is `main`, which the static operations drive. What
// it shows is reported to the host screen (the terminal) when it changes, so
// an unchanged screen costs a comparison a frame. Main thread only.
#include <array>
#include <string>
#include <string_view>

#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/core/routine.h"

namespace corvid {

class Text;
class Slider;

class GameUILoading : public Component {
 public:
  Handle<Text> textLoadingProgress;
  Handle<Text> textLoadingTips;
  Handle<Slider> sliderLoadingProgress;
  Handle<SceneObject> titleDomestic;
  Handle<SceneObject> titleOversea;
  Handle<SceneObject> Tips;  // shown with the domestic title only

  // The loading screen created last; none once it is destroyed.
  static Handle<GameUILoading> main;
  static const std::array<std::string, 3> POSTFIXS;  // ".", "..", "..."

  void SetTextProgress(std::string_view text);
  void SetTextTips(std::string_view text);
  void SetSliderProgress(float value);

  // The same on `main`; nothing when there is none.
  static void MainSetTextProgress(std::string_view text);
  static void MainSetTextTips(std::string_view text);
  static void MainSetSliderProgress(float value);
  // Shows or hides main's scene object.
  static void SetActive(bool enabled);

  // Tip = content and one to three dots by real time, "{0}%" of the floor of
  // progress x 100, bar = progress; then one frame.
  static Routine SetLoadingInCo(std::string content, float progress);
  // SetLoadingInCo without the wait (the start-up's loading slot).
  static void ShowLoading(std::string_view content, float progress);
  // Fills the bar at one bar per second of frame time, then hides main's
  // object 0.2 seconds later.
  static Routine StepToEnd();

 protected:
  void Awake() override;
  void Start() override;
  void LateUpdate() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  // What was last reported: the labels' versions and the bar.
  uint64_t shown_tips_ = ~uint64_t{0};
  uint64_t shown_progress_ = ~uint64_t{0};
  float shown_value_ = -1;
  bool reported_ = false;
};

}  // namespace corvid
