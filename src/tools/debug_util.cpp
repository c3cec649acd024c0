#include "tools/debug_util.h"

#include <string>

#include "platform/core/log.h"
#include "platform/core/scene_object.h"

namespace corvid {

namespace {

// False when the object exists but nothing on it took the text.
bool SetLabel(const char* object_name, std::string_view data) {
  SceneObject* object = SceneObject::Find(object_name);
  if (object == nullptr) return true;
  try {
    return object->SendMessage("SetText", data);
  } catch (...) {
    return false;
  }
}

}  // namespace

void DebugUtil::ShowMsg(std::string_view data) {
  const std::string text(data);
  Log::Info("LoginCallback success1 : " + text);
  if (!SetLabel("showMsgText", data)) Log::Info("showText exception " + text);
  if (!SetLabel("showMsgText2", data)) Log::Info("show2Text exception " + text);
}

}  // namespace corvid
