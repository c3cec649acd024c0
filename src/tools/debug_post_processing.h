#pragma once
// DebugPostProcessing: a tuning overlay for the bloom post-effect. While
// IsDebug, each GUI pass lays out two labelled sliders (amount 0..5,
// threshold 0..1) and writes both values to the Bloom component on the same
// object. Nothing is drawn: the pass records its controls for whoever shows
// or inspects them. Bloom is the stand-in for the engine's post-effect.
// Main thread only.
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/math/rect.h"

namespace corvid {

class Bloom : public Component {
 public:
  float amount = 1.0f;
  float threshold = 0.8f;
};

// One immediate-mode control of a GUI pass.
struct GuiControl {
  enum class Kind { Label, HorizontalSlider };
  Kind kind;
  Rect rect;
  std::string text;  // labels
  float value = 0, min = 0, max = 0;  // sliders
};

class DebugPostProcessing : public Component {
 public:
  static DebugPostProcessing* Instance;

  bool IsDebug = false;
  float m_BloomAmount = 0;
  float m_BloomThreshold = 0;
  // Held by handle: the Bloom may be destroyed while this overlay lives.
  Handle<Bloom> m_Bloom;

  // Script-visible: switch the bloom of the live instance on or off; toggle the overlay.
  static void EnableBloom(bool enabled);
  static void SwitchDebug();

  // One GUI pass (the engine's, each frame after LateUpdate here). Slider
  // positions come from m_BloomAmount and m_BloomThreshold; set those to move them.
  void OnGUI();
  const std::vector<GuiControl>& LastGui() const { return gui_; }

 protected:
  void Awake() override;
  void LateUpdate() override { OnGUI(); }
  void OnDestroy() override;

 private:
  std::vector<GuiControl> gui_;
};

}  // namespace corvid
