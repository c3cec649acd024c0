/*
 * Connects touch input to the rest of the program by handing over function pointers, types and
 * names; no gesture is handled here. InstallInputModule is the entry point: it fills the EasyTouch
 * hooks, registers two component classes, and passes on the Lua binding function and the pusher
 * that turns event arguments into script values.
 */
#include "input/input_module.h"

#include "boot/lua_script_value.h"
#include "boot/service_hooks.h"
#include "input/easy_touch.h"
#include "input/etc_input.h"
#include "input/etc_skill_joystick.h"
#include "platform/core/component_registry.h"
#include "platform/lua/lua_class.h"
#include "platform/lua/lua_registrar.h"

namespace corvid {

namespace {

void PushEventArgs(lua_State* L, const std::any& value) {
  // The reference form of any_cast throws std::bad_any_cast when the value holds another type, so
  // this pusher has to stay registered under typeid(EasyTouchEventArgsRef).
  EasyTouchEventArgs* args = std::any_cast<const EasyTouchEventArgsRef&>(value).args;
  // The gesture's object is shared with the script, so a script that keeps it
  // never holds a dangling pointer once the gesture ends.
  if (args) LuaPush(L, args->shared_from_this());
  else lua_pushnil(L);
}

// PickedObj is a handle, so this pair of accessors lets scripts read and assign it as a plain
// SceneObject pointer.
SceneObject* PickedObj(const EasyTouchEventArgs& a) { return a.PickedObj.Get(); }
void SetPickedObj(EasyTouchEventArgs& a, SceneObject* o) { a.PickedObj = o; }

void RegisterInputLua(LuaBinder& b) {
  // The strings are the names scripts use: a C++ member can be renamed freely as long as its
  // string stays the same.
  b.Class<EasyTouchEventArgs>("EasyTouchEventArgs")
      .Field<&EasyTouchEventArgs::FingerId>("FingerId")
      .Field<&EasyTouchEventArgs::InitPosition>("InitPosition")
      .Field<&EasyTouchEventArgs::Position>("Position")
      .Field<&EasyTouchEventArgs::DeltaPosition>("DeltaPosition")
      .Field<&EasyTouchEventArgs::InitTime>("InitTime")
      .Field<&EasyTouchEventArgs::ActionTime>("ActionTime")
      .Property<&PickedObj, &SetPickedObj>("PickedObj")
      .Field<&EasyTouchEventArgs::TapCount>("TapCount")
      .Field<&EasyTouchEventArgs::DeltaPinch>("DeltaPinch")
      .Field<&EasyTouchEventArgs::DeltaAngle>("DeltaAngle")
      .Field<&EasyTouchEventArgs::Offset>("Offset")
      .Field<&EasyTouchEventArgs::InitOffset>("InitOffset");
  b.Class<EasyTouch>("EasyTouch")
      .Function<&EasyTouch::RaycastUI>("RaycastUI", "position")
      .Function<&EasyTouch::RaycastObject>("RaycastObject", "position")
      .Function<&EasyTouch::CorrectPosition>("CorrectPosition", "position");
}

}  // namespace

void InstallInputModule() {
  ServiceHooks& hooks = Services();
  hooks.easytouch_init = &EasyTouch::Init;
  hooks.easytouch_update = &EasyTouch::Update;
  hooks.easytouch_shutdown = &EasyTouch::Shutdown;
  RegisterScriptAnyPusher(typeid(EasyTouchEventArgsRef), &PushEventArgs);
  auto& registry = ComponentRegistry::Instance();
  registry.Register<ETCInput>("ETCInput");
  // Fields such as isOnTouch, tmpAxis and thumbPosition are not listed, so this registration gives
  // no access to them by name.
  registry.Register<ETCSkillJoystick>("ETCSkillJoystick")
      .Field("joystickType", &ETCSkillJoystick::joystickType)
      .Field("allowJoystickOverTouchPad", &ETCSkillJoystick::allowJoystickOverTouchPad)
      .Field("radiusBase", &ETCSkillJoystick::radiusBase)
      .Field("joystickArea", &ETCSkillJoystick::joystickArea)
      .Field("thumb", &ETCSkillJoystick::thumb)
      .Field("userArea", &ETCSkillJoystick::userArea)
      .Field("isNoReturnThumb", &ETCSkillJoystick::isNoReturnThumb)
      .Field("isNoOffsetThumb", &ETCSkillJoystick::isNoOffsetThumb);
  AddLuaRegistrar("input", &RegisterInputLua);  // a second add is ignored
}

}  // namespace corvid
