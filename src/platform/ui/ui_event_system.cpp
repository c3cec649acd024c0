/*
 * Turns presses, moves and releases of pointers into calls on the components of the scene's
 * objects. Each pointer that is down has one record, keyed by its id: PointerDown creates it and
 * picks the press and drag targets, PointerMove updates it, and PointerUp takes it out and
 * finishes the gesture. All three ray cast for the topmost object, climb from it to an object that
 * handles the event, and call that object's components through Deliver. Moves and releases of an
 * id that has no record do nothing.
 */
#include "platform/ui/ui_event_system.h"

#include <map>
#include <vector>

#include "platform/core/process_state.h"
#include "platform/input/input.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/ui/button.h"
#include "platform/ui/ui_raycast.h"

namespace corvid {

namespace {

struct State {
  std::map<int, PointerEventData> pointers;
  // Scratch space for TopmostAt, overwritten by the next ray cast, which a handler may cause; so
  // only the object pointer is taken out of it.
  std::vector<UIRaycastResult> hits;
};

State& S() {
  static State state;
  return state;
}

SceneObject* TopmostAt(Vector2 position) {
  UIRaycaster::RaycastAll(position, S().hits);
  return S().hits.empty() ? nullptr : S().hits.front().object;
}

// The nearest object from `object` up that has a handler for `kind` (or a
// button, for clicks), and that handler.
SceneObject* HandlerObject(SceneObject* object, unsigned kind) {
  for (SceneObject* o = object; o; o = o->GetTransform()->Parent() ? o->GetTransform()->Parent()->GetSceneObject() : nullptr) {
    for (const auto& c : o->Components()) {
      if (!c->IsActiveAndEnabled()) continue;
      // One shared bit is enough: PointerDown asks for kBeginDrag | kDrag and accepts an object
      // that handles either.
      if (auto* h = dynamic_cast<PointerHandler*>(c.get()); h && (h->HandledEvents() & kind)) return o;
      if (kind == kPointerClick && dynamic_cast<Button*>(c.get())) return o;
    }
  }
  return nullptr;
}

// Calls only the components of this one object and never climbs, so callers pass what
// HandlerObject found. An object found for another kind is harmless: a press target that only
// takes clicks gets no OnPointerDown.
template <class Fn>
void Deliver(SceneObject* object, unsigned kind, Fn&& fn) {
  if (!object) return;
  // Handlers may destroy objects: take the list first.
  std::vector<Handle<Component>> targets;
  for (const auto& c : object->Components()) {
    if (!c->IsActiveAndEnabled()) continue;
    auto* h = dynamic_cast<PointerHandler*>(c.get());
    if ((h && (h->HandledEvents() & kind)) || (kind == kPointerClick && dynamic_cast<Button*>(c.get())))
      targets.emplace_back(c.get());
  }
  for (auto& t : targets) {
    Component* c = t.Get();
    if (!c) continue;
    if (auto* h = dynamic_cast<PointerHandler*>(c)) fn(*h);
    else if (auto* b = dynamic_cast<Button*>(c)) b->Press();
  }
}

// The exit goes out while pointerEnter still names the old object, the enter once it names the new
// one. Both climb to a handler, so crossing between two children of one handling parent gives that
// parent an exit and then an enter.
void Enter(PointerEventData& data, SceneObject* now) {
  SceneObject* before = data.pointerEnter.Get();
  if (before == now) return;
  Deliver(HandlerObject(before, kPointerExit), kPointerExit, [&](PointerHandler& h) { h.OnPointerExit(data); });
  data.pointerEnter = now;
  Deliver(HandlerObject(now, kPointerEnter), kPointerEnter, [&](PointerHandler& h) { h.OnPointerEnter(data); });
}

}  // namespace

void UIEventSystem::PointerDown(int id, Vector2 position) {
  // A second press of an id still down first ends the earlier one, so its handlers get their
  // release and exit before the record is overwritten.
  if (S().pointers.count(id)) PointerUp(id, position);
  PointerEventData& data = S().pointers[id];
  data = PointerEventData{};
  data.pointerId = id;
  data.position = data.pressPosition = position;
  data.clickTime = Time::RealtimeSinceStartup();
  data.eligibleForClick = true;
  SceneObject* hit = TopmostAt(position);
  SceneObject* press = HandlerObject(hit, kPointerDown);
  // Without a taker for the press itself, the nearest click handler becomes the target; this is
  // how a plain Button gets pressed.
  if (!press) press = HandlerObject(hit, kPointerClick);
  data.pointerPress = press;
  // Looked up apart from the press target: pressing a Button inside a draggable parent presses the
  // Button but can drag the parent.
  data.pointerDrag = HandlerObject(hit, kBeginDrag | kDrag);
  Enter(data, hit);  // after the targets: an element may take them over as the pointer enters it
  Deliver(data.pointerPress.Get(), kPointerDown, [&](PointerHandler& h) { h.OnPointerDown(data); });
}

void UIEventSystem::PointerMove(int id, Vector2 position) {
  auto it = S().pointers.find(id);
  if (it == S().pointers.end()) return;
  PointerEventData& data = it->second;
  data.delta = position - data.position;
  data.position = position;
  Enter(data, TopmostAt(position));
  // The distance runs from the press point, so slow movement adds up. From (100, 100), a move to
  // (106, 108) is exactly 10 and starts nothing; (107, 108) starts the drag. Without a drag target
  // the pointer stays eligible for a click however far it goes.
  if (!data.dragging && (position - data.pressPosition).magnitude() > kDragThreshold && data.pointerDrag.Get()) {
    data.dragging = true;
    data.eligibleForClick = false;
    Deliver(data.pointerDrag.Get(), kBeginDrag, [&](PointerHandler& h) { h.OnBeginDrag(data); });
  }
  // Also runs in the move that began the drag, right after OnBeginDrag.
  if (data.dragging) Deliver(data.pointerDrag.Get(), kDrag, [&](PointerHandler& h) { h.OnDrag(data); });
}

void UIEventSystem::PointerUp(int id, Vector2 position) {
  auto it = S().pointers.find(id);
  if (it == S().pointers.end()) return;
  PointerEventData data = it->second;  // a handler may start another press of this pointer
  S().pointers.erase(it);
  data.delta = position - data.position;
  data.position = position;
  SceneObject* press = data.pointerPress.Get();
  Deliver(press, kPointerUp, [&](PointerHandler& h) { h.OnPointerUp(data); });
  SceneObject* over = TopmostAt(position);
  // Compares click handlers, not the objects hit, so pressing a button's icon and releasing over
  // its label still clicks.
  if (data.eligibleForClick && press && HandlerObject(over, kPointerClick) == HandlerObject(press, kPointerClick))
    Deliver(HandlerObject(press, kPointerClick), kPointerClick, [&](PointerHandler& h) { h.OnPointerClick(data); });
  if (data.dragging) Deliver(data.pointerDrag.Get(), kEndDrag, [&](PointerHandler& h) { h.OnEndDrag(data); });
  Enter(data, nullptr);
}

void UIEventSystem::ProcessFrame() {
  if (Input::touchSupported()) {
    for (const Touch& t : Input::Touches()) {
      switch (t.phase) {
        case TouchPhase::Began: PointerDown(t.fingerId, t.position); break;
        case TouchPhase::Moved: PointerMove(t.fingerId, t.position); break;
        case TouchPhase::Stationary: break;
        case TouchPhase::Ended:
        case TouchPhase::Canceled: PointerUp(t.fingerId, t.position); break;
      }
    }
    return;
  }
  const Vector2 mouse = Input::mousePosition();
  // The mouse is followed only while its button is held, so there is no enter or exit from
  // hovering. A press and a release within one frame are both handled, in that order.
  if (Input::GetMouseButtonDown(0)) PointerDown(0, mouse);
  else if (Input::GetMouseButton(0)) PointerMove(0, mouse);
  if (Input::GetMouseButtonUp(0)) PointerUp(0, mouse);
}

// Points into the map, so it is good only until that pointer is released or Reset runs.
const PointerEventData* UIEventSystem::Pointer(int id) {
  auto it = S().pointers.find(id);
  return it == S().pointers.end() ? nullptr : &it->second;
}

void UIEventSystem::Reset() { S() = State{}; }
CORVID_PROCESS_RESET(UIEventSystem, &UIEventSystem::Reset);

}  // namespace corvid
