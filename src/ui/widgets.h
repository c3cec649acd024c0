#pragma once
// The widgets that window templates carry and the scripts drive: a circular
// drag pad, paged views with snapping and auto paging, a disc image, a drag
// source, links in rich text, a sprite switcher, pointer-callback relays,
// recycled-list adapters that hand each refresh to a Lua function, and a
// path search in the object tree. Callbacks supplied by scripts are script
// functions; the native relays take plain functions. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "boot/script_value.h"
#include "platform/core/component.h"
#include "platform/math/vector2.h"
#include "platform/core/scene.h"
#include "platform/ui/graphic.h"
#include "platform/ui/loop_scroll_rect.h"
#include "platform/ui/pointer_event.h"
#include "platform/ui/scroll_rect.h"

namespace corvid {

class Camera;
class Text;

// Calls a script callback with the values; none does nothing.
void CallScript(const ScriptFunctionPtr& fn, std::initializer_list<ScriptValue> values);

class ScrollCircle : public ScrollRect {
 public:
  ScriptFunctionPtr onPointerDown, onPointerUp;
  Vector2 ForceVector() const { return force_; }
  float Radius() const { return m_Radius; }

  unsigned HandledEvents() const override { return kAllPointerEvents; }
  void OnPointerDown(PointerEventData& data) override;
  void OnBeginDrag(PointerEventData& data) override { ScrollRect::OnBeginDrag(data); }
  void OnDrag(PointerEventData& data) override;
  void OnEndDrag(PointerEventData& data) override;
  void OnPointerUp(PointerEventData& data) override;

 protected:
  void Start() override;

 private:
  void Place(Vector2 p);
  float m_Radius = 0;
  Vector2 force_;
};

class PageScrollView : public Component, public PointerHandler {
 public:
  enum class ScrolType { HorizontalType = 0, VerticalType = 1 };

  float MoveSpeed = 0.3f;
  float Timer = 0;
  float StartMovePos = 0;
  int CurrentIndex = 0;
  bool IsAutoScroll = true;
  float AutoTime = 2;
  float Autotimer = 0;
  ScrolType scroltype = ScrolType::HorizontalType;

  virtual void Init();
  void scrolltopage(int page);
  unsigned HandledEvents() const override { return kBeginDrag | kEndDrag; }
  void OnBeginDrag(PointerEventData& data) override;
  void OnEndDrag(PointerEventData& data) override;

  int PageCount() const { return pageCount_; }
  const std::vector<float>& Pages() const { return m_Pages; }
  bool IsMoving() const { return IsMoving_; }
  // The normalised position along the paging axis.
  float Position() const;
  // The page whose position is nearest to `position` (the lowest on ties).
  int NearestPage(float position) const;

 protected:
  void Start() override { Init(); }
  void Update() override;

  Handle<ScrollRect> rect_;
  Handle<RectTransform> content_;
  int pageCount_ = 0;
  std::vector<float> m_Pages;
  bool m_IsDraging = false;
  bool IsMoving_ = false;

 private:
  void SetPosition(float value);
};

class ScalePageView : public PageScrollView {
 public:
  float currentScale = 1;
  float otherScale = 0.6f;
  std::vector<Handle<SceneObject>> items;
  Handle<SceneObject> lastpage, nextpage;

  void Init() override;
  void ListenScale();

 protected:
  void Update() override;
};

class CircleImage : public UIImage {
 public:
  static constexpr int kSegments = 100;
  static constexpr int kVertices = 102;

 protected:
  void OnPopulateMesh(VertexHelper& vh) const override;
};

class EventTriggerListener : public Component, public PointerHandler {
 public:
  using Callback = std::function<void(PointerEventData&)>;
  Callback onBeginDrag, onDrag, onEndDrag, onPointerDown, onPointerClick, onPointerUp, onPointerEnter,
      onPointerExit, onDrop;
  std::function<void()> onLongTimePressed;
  bool ignoreDragginClick = false;
  bool ignoreLongTimePress = false;
  bool isLongTimePress = false;
  double longTimePressStartTime = 0;
  bool m_PressedDown = false;
  static constexpr double longTimePressTime = 0.25;

  // The listener on `object`, added when missing.
  static EventTriggerListener* Get(SceneObject* object);

  void OnBeginDrag(PointerEventData& d) override;
  void OnDrag(PointerEventData& d) override;
  void OnEndDrag(PointerEventData& d) override;
  void OnPointerDown(PointerEventData& d) override;
  void OnPointerClick(PointerEventData& d) override;
  void OnPointerUp(PointerEventData& d) override;
  void OnPointerEnter(PointerEventData& d) override;
  void OnPointerExit(PointerEventData& d) override;

 protected:
  void Update() override;
};

class DragIcon : public Component {
 public:
  bool autoCreateDragIcon = true;
  Handle<SceneObject> dragParent;
  std::shared_ptr<ObjectTemplate> dragPrefab;
  ScriptFunctionPtr onBeginDrag, onDrag, onEndDrag;  // each with the pointer's screen position
  SceneObject* DraggedCopy() const { return copy_.Get(); }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  void BeginDrag(PointerEventData& d);
  void Drag(PointerEventData& d);
  void EndDrag(PointerEventData& d);
  Handle<SceneObject> copy_;
};

class TextSelector : public Component, public PointerHandler {
 public:
  struct Link {
    std::string id, text;
    std::vector<Rect> boxes;  // in the label's rectangle, origin at its top-left, y down
  };
  static Camera* uiCamera();
  // `callback` gets (link id, link text).
  void SetLinkCallback(ScriptFunctionPtr callback) { m_callback = std::move(callback); }
  unsigned HandledEvents() const override { return kPointerClick; }
  void OnPointerClick(PointerEventData& data) override;
  // The links of the label's rich text and where its glyphs lie (a fixed
  // advance of half the font size for ASCII and the full size otherwise).
  std::vector<Link> Links() const;

  ScriptFunctionPtr m_callback;
};

class SpriteSwitcher : public Component {
 public:
  Handle<UIImage> target;
  int curIndex = -1;
  std::vector<std::shared_ptr<Sprite>> spriteArr;
  void Switch(int index);

 protected:
  void Awake() override;
};

class PointerEventHandler : public Component, public PointerHandler {
 public:
  std::string id;
  ScriptFunctionPtr onPointerDown, onPointerClick, onPointerUp;
  unsigned HandledEvents() const override { return kPointerDown | kPointerClick | kPointerUp; }
  void OnPointerDown(PointerEventData& d) override;
  void OnPointerClick(PointerEventData& d) override;
  void OnPointerUp(PointerEventData& d) override;
};

class LoopHorizontalScrollRectEx : public LoopHorizontalScrollRect {
 public:
  void SetRefreshCallback(ScriptFunctionPtr func) { m_OnRefreshCallback = std::move(func); }
  ScriptFunctionPtr m_OnRefreshCallback;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  uint64_t listener_ = 0;
};

class LoopVerticalScrollRectEx : public LoopVerticalScrollRect {
 public:
  void SetRefreshCallback(ScriptFunctionPtr func) { m_OnRefreshCallback = std::move(func); }
  ScriptFunctionPtr m_OnRefreshCallback;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  uint64_t listener_ = 0;
};

namespace TransformExtensions {
// Each "/" segment matches at any depth below the previous match (a
// depth-first, pre-order walk that does not descend into a match); the
// first object of the last segment, or none.
Transform* FindEx(Transform* transform, std::string_view path);
template <class T>
T* FindEx(Transform* transform, std::string_view path) {
  Transform* t = FindEx(transform, path);
  return t ? t->GetSceneObject()->template GetComponent<T>() : nullptr;
}
}  // namespace TransformExtensions

}  // namespace corvid
