#pragma once
// A scene's named curves (filled in the editor), found by name. The latest
// container created is the Instance. Main thread only.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/math/animation_curve.h"
#include "platform/core/object.h"

namespace corvid::Skill {

struct CurveInfo {
  std::string name;
  AnimationCurve curve;
};

class CurveContainer : public Component {
 public:
  static inline Handle<CurveContainer> Instance;
  std::vector<CurveInfo> allCurves;

  // The curve of the first entry with this name, or none.
  const AnimationCurve* FindCurve(std::string_view name) const;

 protected:
  void Awake() override { Instance = this; }
};

}  // namespace corvid::Skill
