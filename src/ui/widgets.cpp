/*
 * Turns pointer events and frame updates into widget movement, drawn geometry and script calls.
 * Pointer handlers record state such as a drag or a press, and the per-frame updates act on it
 * later. Paged views need Init to have run, since it fills the page positions that snapping, auto
 * paging and scaling read. A drag icon receives its events through the listener on its own object.
 * Other scene objects are held as handles and looked up again at each use, because they may be
 * destroyed in between.
 */
#include "ui/widgets.h"

#include <algorithm>
#include <any>
#include <cmath>

#include "boot/event_manager.h"
#include "platform/render/camera.h"
#include "platform/core/log.h"
#include "platform/math/mathf.h"
#include "platform/core/scene_object.h"
#include "platform/render/texture2d.h"
#include "platform/core/time.h"
#include "platform/ui/text.h"

namespace corvid {

void CallScript(const ScriptFunctionPtr& fn, std::initializer_list<ScriptValue> values) {
  if (!fn || !fn->Alive()) return;
  fn->Call(std::span<const ScriptValue>(values.begin(), values.size()));
}

namespace {

// The point in `rt`'s own space (pivot at the origin) under a screen point.
Vector2 ScreenToLocal(const RectTransform& rt, Vector2 screen) {
  // Both rectangles cover the same area, so the shift between their corners is the whole
  // conversion. With world.x 100 and local.x -50, a screen x of 120 becomes -30.
  const Rect world = rt.WorldRect();
  const Rect local = rt.rect();
  return {screen.x - world.x + local.x, screen.y - world.y + local.y};
}

Vector2 ClampToRadius(Vector2 p, float radius) {
  // With radius 25, (30, 40) has length 50 and is pulled back along its own direction to (15, 20).
  return p.magnitude() > radius ? p.normalized() * radius : p;
}

}  // namespace

// --- ScrollCircle ---

void ScrollCircle::Start() {
  if (const RectTransform* rt = GetSceneObject()->GetComponent<RectTransform>()) m_Radius = rt->rect().width / 2;
}

// Press and drag both end here, so the content's position and force_ change together. force_ keeps
// the direction only, not how far the pad is pushed.
void ScrollCircle::Place(Vector2 p) {
  p = ClampToRadius(p, m_Radius);
  if (RectTransform* c = content.Get()) c->anchoredPosition = p;
  force_ = p.normalized();
}

void ScrollCircle::OnPointerDown(PointerEventData& data) {
  RectTransform* c = content.Get();
  const RectTransform* view = viewRect();
  if (c && view) Place(c->anchoredPosition + ScreenToLocal(*view, data.pressPosition));
  CallScript(onPointerDown, {std::any(data)});
}

void ScrollCircle::OnDrag(PointerEventData& data) {
  // The base class handles the drag first and Place then limits the position it left; the other
  // order could leave the content outside the circle.
  ScrollRect::OnDrag(data);
  if (RectTransform* c = content.Get()) Place(c->anchoredPosition);
}

void ScrollCircle::OnEndDrag(PointerEventData& data) {
  ScrollRect::OnEndDrag(data);
  if (RectTransform* c = content.Get()) c->anchoredPosition = Vector2();
  force_ = Vector2();
}

// Also covers a press that never became a drag. The reset precedes the script call, so ForceVector
// reads zero inside the callback.
void ScrollCircle::OnPointerUp(PointerEventData& data) {
  if (RectTransform* c = content.Get()) c->anchoredPosition = Vector2();
  force_ = Vector2();
  CallScript(onPointerUp, {std::any(data)});
}

// --- PageScrollView ---

void PageScrollView::Init() {
  ScrollRect* rect = GetSceneObject()->GetComponent<ScrollRect>();
  rect_ = rect;
  if (!rect) {
    Log::Error("PageScrollView " + Name() + ": there is no ScrollRect on the object");
    return;
  }
  content_ = rect->content;
  pageCount_ = content_.Get() ? static_cast<int>(content_->GetTransform()->ChildCount()) : 0;
  m_Pages.clear();
  for (int i = 0; i < pageCount_; ++i) {
    // A single page is handled apart because pageCount_ - 1 would be a zero divisor.
    if (pageCount_ == 1) {
      m_Pages.push_back(0);
      break;
    }
    // Five pages lie at 0, 0.25, 0.5, 0.75 and 1; vertical paging reverses this, so its first
    // child belongs to position 1.
    const float at = static_cast<float>(i) / static_cast<float>(pageCount_ - 1);
    m_Pages.push_back(scroltype == ScrolType::HorizontalType ? at : 1 - at);
  }
}

float PageScrollView::Position() const {
  const ScrollRect* rect = rect_.Get();
  if (!rect) return 0;
  return scroltype == ScrolType::HorizontalType ? rect->horizontalNormalizedPosition()
                                                : rect->verticalNormalizedPosition();
}

void PageScrollView::SetPosition(float value) {
  ScrollRect* rect = rect_.Get();
  if (!rect) return;
  if (scroltype == ScrolType::HorizontalType) rect->SetHorizontalNormalizedPosition(value);
  else rect->SetVerticalNormalizedPosition(value);
}

int PageScrollView::NearestPage(float position) const {
  int best = 0;
  for (int i = 1; i < static_cast<int>(m_Pages.size()); ++i)
    if (std::fabs(m_Pages[i] - position) < std::fabs(m_Pages[best] - position)) best = i;
  return best;
}

// Only sets up the move, which Update carries out. Starting from the present position lets a call
// in mid-move take over without a jump.
void PageScrollView::scrolltopage(int page) {
  if (page < 0 || page >= pageCount_) return;
  IsMoving_ = true;
  Timer = 0;
  CurrentIndex = page;
  StartMovePos = Position();
}

void PageScrollView::Update() {
  const float dt = static_cast<float>(Time::DeltaTime());
  if (IsMoving_ && CurrentIndex < static_cast<int>(m_Pages.size())) {
    // Timer is the finished share of the move, not seconds: at MoveSpeed 0.3 a frame of 0.02 s
    // adds 0.006, and a move takes about 3.3 s whatever its distance. The last step can pass 1,
    // hence the clamp.
    Timer += dt * MoveSpeed;
    SetPosition(Mathf::Lerp(StartMovePos, m_Pages[CurrentIndex], std::clamp(Timer, 0.0f, 1.0f)));
    if (Timer >= 1) IsMoving_ = false;
  }
  if (!m_IsDraging && IsAutoScroll && pageCount_ > 0) {
    Autotimer += dt;
    if (Autotimer > AutoTime) {
      Autotimer = 0;
      // The modulo leads from the last page back to the first: with four pages, index 3 is
      // followed by 0.
      scrolltopage((CurrentIndex + 1) % pageCount_);
    }
  }
}

void PageScrollView::OnBeginDrag(PointerEventData&) { m_IsDraging = true; }

void PageScrollView::OnEndDrag(PointerEventData&) {
  // An empty list makes NearestPage return 0, which is no valid page then, so it is ruled out
  // first.
  if (!m_Pages.empty()) scrolltopage(NearestPage(Position()));
  m_IsDraging = false;
  Autotimer = 0;
}

// --- ScalePageView ---

void ScalePageView::Init() {
  PageScrollView::Init();
  items.clear();
  if (RectTransform* c = content_.Get())
    for (Transform* child : c->GetTransform()->Children()) items.emplace_back(child->GetSceneObject());
}

void ScalePageView::ListenScale() {
  const ScrollRect* rect = rect_.Get();
  if (!rect || m_Pages.empty()) return;
  const float x = rect->horizontalNormalizedPosition();
  const float n = static_cast<float>(pageCount_);
  for (size_t i = 0; i < items.size() && i < m_Pages.size(); ++i) {
    SceneObject* page = items[i].Get();
    if (!page) continue;
    // The factor n - 1 turns the distance into page steps. With five pages, scales 1 and 0.6 and x
    // at 0.125, pages 0 and 1 are half a step away and get 0.8; page 2, at 1.5 steps, is clamped
    // to 0.6.
    const float s = Mathf::Lerp(currentScale, otherScale, Mathf::Clamp01(std::fabs(m_Pages[i] - x) * (n - 1)));
    page->GetTransform()->SetLocalScale(Vector3(s, s, s));
  }
}

void ScalePageView::Update() {
  PageScrollView::Update();
  ListenScale();
}

// --- CircleImage ---

void CircleImage::OnPopulateMesh(VertexHelper& vh) const {
  const RectTransform* rt = GetSceneObject()->GetComponent<RectTransform>();
  if (!rt) return;
  const Rect r = rt->rect();
  const Vector4 uv = sprite ? sprite->outerUV() : Vector4();
  const float mid_x = (uv.x + uv.z) / 2, mid_y = (uv.y + uv.w) / 2;
  const float radius = r.width * rt->pivot.x;
  // Texture units per unit of length: width 80 and u from 0 to 1 give 0.0125, so x = 40 reads u =
  // 0.5 + 0.5 = 1. An empty rectangle gives 0 instead of dividing by zero.
  const float u_per = r.width != 0 ? (uv.z - uv.x) / r.width : 0;
  const float v_per = r.height != 0 ? (uv.w - uv.y) / r.height : 0;
  const Color32 c = Color32::FromColor(color);
  vh.Reserve(kVertices);
  vh.AddVert(Vector3(0, 0, 0), c, Vector4(mid_x, mid_y, 0, 0));
  // Runs to kSegments inclusive: the last rim vertex repeats the first one's place, closing the
  // ring without wrapping an index. With the centre that makes 102 vertices, so kVertices must
  // change along with kSegments.
  for (int k = 0; k <= kSegments; ++k) {
    const float a = static_cast<float>(k) * 2 * Mathf::PI / kSegments;
    const float x = radius * std::cos(a), y = radius * std::sin(a);
    vh.AddVert(Vector3(x, y, 0), c, Vector4(mid_x + u_per * x, mid_y + v_per * y, 0, 0));
  }
  for (int k = 1; k <= kSegments; ++k) vh.AddTriangle(k, 0, k + 1);
}

// --- EventTriggerListener ---

EventTriggerListener* EventTriggerListener::Get(SceneObject* object) {
  if (!object) return nullptr;
  EventTriggerListener* l = object->GetComponent<EventTriggerListener>();
  return l ? l : object->AddComponent<EventTriggerListener>();
}

void EventTriggerListener::OnBeginDrag(PointerEventData& d) {
  if (onBeginDrag) onBeginDrag(d);
}
void EventTriggerListener::OnDrag(PointerEventData& d) {
  if (onDrag) onDrag(d);
}
void EventTriggerListener::OnEndDrag(PointerEventData& d) {
  if (onEndDrag) onEndDrag(d);
}
void EventTriggerListener::OnPointerEnter(PointerEventData& d) {
  if (onPointerEnter) onPointerEnter(d);
}
void EventTriggerListener::OnPointerExit(PointerEventData& d) {
  if (onPointerExit) onPointerExit(d);
}

void EventTriggerListener::OnPointerDown(PointerEventData& d) {
  isLongTimePress = false;
  longTimePressStartTime = Time::RealtimeSinceStartup();
  m_PressedDown = true;
  if (onPointerDown) onPointerDown(d);
}

void EventTriggerListener::OnPointerUp(PointerEventData& d) {
  m_PressedDown = false;
  // A hold of 0.3 s counts as long, one of exactly 0.25 s does not. OnPointerClick reads this
  // flag, so the release has to arrive before the click.
  isLongTimePress = Time::RealtimeSinceStartup() - longTimePressStartTime > longTimePressTime;
  if (onPointerUp) onPointerUp(d);
}

void EventTriggerListener::OnPointerClick(PointerEventData& d) {
  if (ignoreDragginClick && d.dragging) return;
  if (ignoreLongTimePress && isLongTimePress) return;
  if (onPointerClick) onPointerClick(d);
}

void EventTriggerListener::Update() {
  if (!m_PressedDown || !onLongTimePressed) return;
  if (Time::RealtimeSinceStartup() - longTimePressStartTime > longTimePressTime) {
    // Cleared before the callback, so one press reports a long hold at most once even while the
    // pointer stays down.
    m_PressedDown = false;
    onLongTimePressed();
  }
}

// --- DragIcon ---

void DragIcon::Awake() {
  EventTriggerListener* trigger = EventTriggerListener::Get(GetSceneObject());
  // The lambdas are stored in the listener, which can outlast this component; with a handle,
  // events that come after the icon's end do nothing.
  Handle<DragIcon> self(this);
  trigger->onBeginDrag = [self](PointerEventData& d) {
    if (DragIcon* icon = self.Get()) icon->BeginDrag(d);
  };
  trigger->onDrag = [self](PointerEventData& d) {
    if (DragIcon* icon = self.Get()) icon->Drag(d);
  };
  trigger->onEndDrag = [self](PointerEventData& d) {
    if (DragIcon* icon = self.Get()) icon->EndDrag(d);
  };
}

void DragIcon::OnDestroy() {
  // Covers an icon destroyed in mid-drag, whose EndDrag will no longer run.
  if (SceneObject* copy = copy_.Get()) Object::Destroy(copy);
}

void DragIcon::BeginDrag(PointerEventData& d) {
  if (autoCreateDragIcon) {
    if (SceneObject* old = copy_.Get()) Object::DestroyImmediate(old);
    Transform* parent = dragParent.Get() ? dragParent->GetTransform() : GetTransform();
    SceneObject* copy = nullptr;
    if (dragPrefab) {
      try {
        copy = dragPrefab->Instantiate(parent);
      } catch (const std::exception& e) {
        Log::Error(std::string("DragIcon: the drag template does not instantiate: ") + e.what());
      }
    } else {
      // A live object has no stored form to copy: the copy takes the icon's
      // rectangle and picture, which is what a drag shows.
      copy = SceneObject::Create(Name() + "(Clone)");
      copy->GetTransform()->SetParent(parent, false);
      RectTransform* rt = copy->AddComponent<RectTransform>();
      if (const RectTransform* own = GetSceneObject()->GetComponent<RectTransform>()) {
        rt->sizeDelta = Vector2(own->rect().width, own->rect().height);
        rt->anchorMin = rt->anchorMax = {0.5f, 0.5f};
      }
      if (const UIImage* image = GetSceneObject()->GetComponent<UIImage>()) {
        UIImage* copied = copy->AddComponent<UIImage>();
        copied->sprite = image->sprite;
        copied->color = image->color;
        copied->raycastTarget = false;  // the copy must not catch the pointer that drags it
      }
    }
    if (copy) {
      if (DragIcon* again = copy->GetComponent<DragIcon>()) Object::DestroyImmediate(again);
      copy_ = copy;
      // copy_ has to be set before this call, which moves the copy to the pointer. Drag also calls
      // onDrag, so with a copy the script gets one onDrag ahead of onBeginDrag.
      Drag(d);
    }
  }
  CallScript(onBeginDrag, {std::any(d.position)});
}

void DragIcon::Drag(PointerEventData& d) {
  if (SceneObject* copy = copy_.Get()) {
    if (RectTransform* rt = copy->GetComponent<RectTransform>()) {
      const Rect r = rt->WorldRect();
      // This is the pivot's place on screen. For x 100, width 40 and pivot.x 0.5 it is 120, so a
      // pointer at 150 shifts the copy by 30.
      const Vector2 centre{r.x + r.width * rt->pivot.x, r.y + r.height * rt->pivot.y};
      rt->anchoredPosition += d.position - centre;
    }
  }
  if (d.dragging || copy_.Get()) CallScript(onDrag, {std::any(d.position)});
}

void DragIcon::EndDrag(PointerEventData& d) {
  if (SceneObject* copy = copy_.Get()) Object::Destroy(copy);
  copy_ = nullptr;
  CallScript(onEndDrag, {std::any(d.position)});
}

// --- TextSelector ---

Camera* TextSelector::uiCamera() {
  static Handle<Camera> camera;
  // A destroyed camera empties the handle, so the next call searches the scene again.
  if (!camera.Get()) {
    if (SceneObject* o = SceneObject::Find("CameraUI")) camera = o->GetComponent<Camera>();
  }
  return camera.Get();
}

std::vector<TextSelector::Link> TextSelector::Links() const {
  std::vector<Link> links;
  const Text* label = GetSceneObject()->GetComponent<Text>();
  if (!label) return links;
  const std::string& s = label->text();
  const float size = static_cast<float>(label->fontSize);
  float x = 0, y = 0;
  Link* open = nullptr;
  // Lays the text out over its raw bytes: complete tags take no space, and lines break only at a
  // newline. A '<' with no later '>' is laid out as an ordinary glyph.
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '<') {
      const size_t close = s.find('>', i);
      if (close != std::string::npos) {
        const std::string tag = s.substr(i + 1, close - i - 1);
        if (tag.rfind("link=", 0) == 0) {
          std::string id = tag.substr(5);
          if (id.size() >= 2 && (id.front() == '"' || id.front() == '\'')) id = id.substr(1, id.size() - 2);
          links.push_back({id, "", {}});
          // push_back may move the vector's storage, so the pointer is taken anew after each one.
          // A link tag met before the previous one is closed takes over.
          open = &links.back();
        } else if (tag == "/link") {
          open = nullptr;
        }
        i = close + 1;
        continue;
      }
    }
    if (s[i] == '\n') {
      x = 0;
      y += size * 1.2f;
      ++i;
      continue;
    }
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    // The lead byte tells the length of the UTF-8 sequence: 0xE4 means 3 bytes, which count as one
    // glyph.
    const size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const float advance = n == 1 ? size * 0.5f : size;
    if (open) {
      open->text += s.substr(i, n);
      // A glyph touching the last box on the same line widens it, and a line break starts a new
      // one. At font size 20, a link "ab" at x 0 gets one box 20 wide and 24 high.
      if (!open->boxes.empty() && open->boxes.back().y == y && open->boxes.back().xMax() == x)
        open->boxes.back().width += advance;
      else
        open->boxes.push_back(Rect(x, y, advance, size * 1.2f));
    }
    x += advance;
    i += n;
  }
  return links;
}

void TextSelector::OnPointerClick(PointerEventData& data) {
  uiCamera();  // the UI is drawn in screen space here; the camera is looked up as the game expects
  const RectTransform* rt = GetSceneObject()->GetComponent<RectTransform>();
  if (!rt) return;
  const Rect world = rt->WorldRect();
  const Vector2 at{data.position.x - world.xMin(), world.yMax() - data.position.y};  // from the top-left, y down
  // Links are worked out at each click, so they follow the current text; the first box hit ends
  // the search.
  for (const Link& link : Links()) {
    for (const Rect& box : link.boxes) {
      if (!box.Contains(at)) continue;
      Client::EventManager::FireScriptEvent("EVT_TRIGGER_LINK", link.id, link.text);
      CallScript(m_callback, {link.id, link.text});
      return;
    }
  }
}

// --- SpriteSwitcher ---

void SpriteSwitcher::Awake() {
  if (!target.Get()) target = GetSceneObject()->GetComponent<UIImage>();
}

void SpriteSwitcher::Switch(int index) {
  UIImage* image = target.Get();
  // A bad index leaves both the picture and curIndex as they were.
  if (!image || index < 0 || index >= static_cast<int>(spriteArr.size())) return;
  curIndex = index;
  image->sprite = spriteArr[static_cast<size_t>(index)];
}

// --- PointerEventHandler ---

void PointerEventHandler::OnPointerDown(PointerEventData& d) { CallScript(onPointerDown, {std::any(d)}); }
void PointerEventHandler::OnPointerClick(PointerEventData& d) { CallScript(onPointerClick, {std::any(d)}); }
void PointerEventHandler::OnPointerUp(PointerEventData& d) { CallScript(onPointerUp, {std::any(d)}); }

// --- Recycled-list adapters ---

namespace {
template <class List>
uint64_t AddRefresh(List& list) {
  // The listener holds a handle, so a refresh that comes after the list is destroyed returns
  // early.
  Handle<List> self(&list);
  return list.onRefreshItem.AddListener([self](SceneObject* item, int index) {
    List* l = self.Get();
    if (!l || !l->m_OnRefreshCallback || !l->m_OnRefreshCallback->Alive()) return;
    const ScriptValue args[] = {ScriptValue(std::any(Handle<SceneObject>(item))), ScriptValue(int64_t{index})};
    if (!l->m_OnRefreshCallback->CallChecked(args))
      Log::Error(l->Name() + ": the refresh of item " + std::to_string(index) + " raised an error; the list goes on");
  });
}
}  // namespace

void LoopHorizontalScrollRectEx::Awake() { listener_ = AddRefresh(*this); }

void LoopHorizontalScrollRectEx::OnDestroy() {
  // The listener goes first, so no refresh raised by the base teardown or ClearCells reaches the
  // script.
  onRefreshItem.RemoveListener(listener_);
  LoopHorizontalScrollRect::OnDestroy();
  ClearCells();  // the horizontal adapter also empties the list's item pool
}

void LoopVerticalScrollRectEx::Awake() { listener_ = AddRefresh(*this); }

void LoopVerticalScrollRectEx::OnDestroy() {
  m_OnRefreshCallback.reset();  // the vertical adapter disposes of its function first
  onRefreshItem.RemoveListener(listener_);
  LoopVerticalScrollRect::OnDestroy();
}

// --- FindEx ---

namespace TransformExtensions {

namespace {
void Collect(Transform* under, std::string_view name, std::vector<Transform*>& out) {
  for (Transform* child : under->Children()) {
    if (child->GetSceneObject()->Name() == name) {
      out.push_back(child);  // a match's own descendants are not searched for the same name
    } else {
      Collect(child, name, out);
    }
  }
}
}  // namespace

Transform* FindEx(Transform* transform, std::string_view path) {
  if (!transform) return nullptr;
  std::vector<Transform*> current{transform}, next;
  size_t start = 0;
  // One segment per pass: "A/B" takes "A", then "B" from start 2. The <= lets an empty path or a
  // trailing slash form an empty segment, which matches only an object with an empty name.
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const std::string_view segment = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    next.clear();
    // Every match is carried to the next segment, so "Panel/Button" succeeds even when only the
    // second Panel holds a Button.
    for (Transform* t : current) Collect(t, segment, next);
    current.swap(next);
    if (current.empty() || slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return current.empty() ? nullptr : current.front();
}

}  // namespace TransformExtensions

}  // namespace corvid
