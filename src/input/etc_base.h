#pragma once
// The control base of the virtual-control kit: an on-screen control laid out
// by a RectTransform, with its visible and activated flags, the drag flag,
// and the per-frame state update that the kit runs once a frame (or once a
// physics step). Controls also take the UI's pointer events. Main thread.
#include "platform/core/component.h"
#include "platform/ui/pointer_event.h"
#include "platform/ui/rect_transform.h"

namespace corvid {

class ETCBase : public Component, public PointerHandler {
 public:
  enum class UpdateMode { Update, FixedUpdate };

  bool visible = true;
  bool activated = true;
  bool isOnDrag = false;
  bool enableKeySimulation = true;
  UpdateMode updateMode = UpdateMode::Update;

  RectTransform* rectTransform() const { return GetSceneObject()->GetComponent<RectTransform>(); }

  virtual void SetVisible(bool forceUnvisible = false) {}
  virtual void SetActivated() {}
  // The control's own step; the kit calls it at its update moment.
  virtual void UpdateControlState() {}
  // Does nothing in the base; ETCSingleton calls it for an instance it makes.
  virtual void Init() {}

 protected:
  void Update() override {
    if (updateMode == UpdateMode::Update) UpdateControlState();
  }
  void FixedUpdate() override {
    if (updateMode == UpdateMode::FixedUpdate) UpdateControlState();
  }
};

}  // namespace corvid
