#pragma once
// Authoring-time descriptions that window templates carry for the tools that
// generate Lua binding code; the running game only stores them. And
// UIRebuildUpdate, which lays a rectangle out again at the end of every
// frame. Main thread only.
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/core/scene.h"
#include "platform/ui/rect_transform.h"

namespace corvid {

enum class ControlType {
  Auto = 0, Button = 1, ButtonEx = 2, Text = 3, TMP_Text = 4, Slider = 5, Dropdown = 6, Image = 7,
  TMP_InputField = 8, InputField = 9, Toggle = 10, SceneObject = 11, Control = 12, RectTransform = 13
};

struct ControlInfo {
  Handle<SceneObject> controlObject;
  ControlType controlType = ControlType::Auto;
};

class UIChildrenDict : public Component {
 public:
  std::vector<ControlInfo> allControls;
};

class LuaWindow : public UIChildrenDict {
 public:
  std::string windowName;
  bool isControl = false;
  bool genBindingCode = false;
  std::string controlName;
};

class EditorBindingBase : public Component {};
class EditorBindingButton : public EditorBindingBase {};
class EditorBindingContainer : public EditorBindingBase {};
class EditorBindingSceneObject : public EditorBindingBase {};
class EditorBindingImage : public EditorBindingBase {};
class EditorBindingText : public EditorBindingBase {};
class TweenWindow : public Component {};
class RedpointWindow : public Component {};

namespace DataBinding {

enum class BindingType { Me = 0, Entity = 1, Window = 2 };
enum class RefreshType { FieldChange = 0, Heartbeat = 1, FrameUpdate = 2 };

struct BindingSource {
  std::string name;
  std::string path;
};

class DataBinding : public Component {
 public:
  BindingType binding = BindingType::Me;
  RefreshType refresh = RefreshType::FieldChange;
  BindingSource source;
  std::string testData;
};

class TextBinding : public DataBinding {};

}  // namespace DataBinding

// An authoring scene: one instance of the start window under the main canvas.
class UIEditor : public Component {
 public:
  std::shared_ptr<ObjectTemplate> startWindow;
  Handle<SceneObject> mainCanvas;

 protected:
  void Start() override;
};

class UIRebuildUpdate : public Component {
 public:
  Handle<RectTransform> rectTransform;

 protected:
  void Awake() override;
  // After every per-frame update, so content whose size changed this frame
  // is laid out before drawing.
  void LateUpdate() override;
};

}  // namespace corvid
