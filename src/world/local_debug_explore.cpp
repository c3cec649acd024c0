/*
 * Hooks the four buttons to direction vectors at start, and on each physics step turns the input
 * axes into a move of the body.
 */
#include "world/local_debug_explore.h"

#include "platform/input/input.h"
#include "platform/core/log.h"
#include "platform/core/time.h"

namespace corvid {

void LocalDebugExplore::Start() {
  if (joystickButtons.size() < 4) {
    Log::Error("LocalDebugExplore: four buttons are needed (up, down, left, right)");
    return;
  }
  const Vector2 directions[4] = {{0, 1}, {0, -1}, {-1, 0}, {1, 0}};
  for (int i = 0; i < 4; ++i) {
    PressButton* button = joystickButtons[size_t(i)].Get();
    if (!button) continue;
    // The listeners hold a handle instead of `this`, so a press after the component is gone does
    // nothing.
    Handle<LocalDebugExplore> self(this);
    const Vector2 d = directions[i];
    button->onPress.AddListener([self, d] {
      if (LocalDebugExplore* s = self.Get()) s->speed = d;
    });
    button->onRelease.AddListener([self] {
      if (LocalDebugExplore* s = self.Get()) s->speed = Vector2::zero;
    });
  }
}

void LocalDebugExplore::FixedUpdate() {
  auto sign = [](float v) { return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f); };
  // Each axis becomes -1, 0 or 1, so a diagonal step is about 1.41 times as long as a straight
  // one.
  speed = Vector2(sign(Input::GetAxisRaw("Horizontal")), sign(Input::GetAxisRaw("Vertical")));
  if (Rigidbody2D* body = playerRigidbody.Get())
    body->MovePosition(body->position() + speed * (moveSpeed * float(Time::FixedDeltaTime())));
}

}  // namespace corvid
