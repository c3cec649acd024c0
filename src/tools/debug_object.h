#pragma once
// Components that exist for development builds. DebugObject keeps its object
// active only in a debug build (the boot component's DEBUG mode) with `show`
// set. Main thread only.
#include "platform/core/component.h"

namespace corvid {

class DebugObject : public Component {
 public:
  bool show = true;

 protected:
  void Awake() override;
};

}  // namespace corvid
