/*
 * Switches its scene object off once, at Awake; it never switches one on.
 */
#include "tools/debug_object.h"

#include "boot/startup.h"
#include "platform/core/scene_object.h"

namespace corvid {

void DebugObject::Awake() {
  if (!(Startup::isDebug() && show)) GetSceneObject()->SetActive(false);
}

}  // namespace corvid
