#pragma once
// CombatRole: one role in combat, framed by the combat camera and showing
// its bars. Every frame hpView moves toward hp with the factor
// clamp(frame time * lerpSpeed, LERP_MIN, LERP_MAX), except while hpView is
// exactly one above hp (kept as found; what it was meant for is open);
// mpView is the scripts'. Main thread only.
#include <string>

#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/render/sprite_renderer.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

namespace corvid {

class CombatRole : public Component {
 public:
  static constexpr float LERP_MIN = 0.4f;
  static constexpr float LERP_MAX = 0.9f;

  Handle<Slider> sliderMp, sliderHp;  // bars for the scripts to fill
  Handle<SpriteRenderer> spriteFrame, spriteSelect;
  Handle<Text> textName;
  float cameraRadius = 1;
  float hp = 100, mp = 100;
  int hpMax = 100, mpMax = 100;
  float hpView = 100, mpView = 100;
  float lerpSpeed = 100;

  const std::string& GetName() const { return name_; }
  // Also sets textName's text when there is one.
  void SetName(const std::string& name);

  // One frame of the display smoothing.
  void Step(float dt);

 protected:
  void Update() override;

 private:
  std::string name_ = "<NoName>";
};

}  // namespace corvid
