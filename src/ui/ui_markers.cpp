/*
 * Puts an authoring scene's start window under its canvas, and forces a layout rebuild of one
 * rectangle every frame.
 */
#include "ui/ui_markers.h"

#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/ui/layout_group.h"

namespace corvid {

void UIEditor::Start() {
  if (!startWindow) return;
  SceneObject* canvas = mainCanvas.Get();
  try {
    startWindow->Instantiate(canvas ? canvas->GetTransform() : nullptr);
  } catch (const std::exception& e) {
    Log::Error(std::string("UIEditor: the start window does not instantiate: ") + e.what());
  }
}

void UIRebuildUpdate::Awake() {
  // A rectangle that is already set wins; otherwise the object's own is used.
  if (!rectTransform.Get()) rectTransform = GetSceneObject()->GetComponent<RectTransform>();
}

void UIRebuildUpdate::LateUpdate() {
  if (RectTransform* rt = rectTransform.Get()) LayoutRebuilder::ForceRebuildLayoutImmediate(rt);
}

}  // namespace corvid
