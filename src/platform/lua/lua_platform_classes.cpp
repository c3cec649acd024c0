/*
 * Publishes the engine's basic object, component, vector and application types to Lua scripts
 * through a binder. The small functions in the unnamed namespace adapt engine calls to the shapes
 * used for binding: a getter without parameters for a static property, or a function whose first
 * parameter is the bound object. The registration function at the end ties script names to these
 * adapters, or straight to engine members, as template arguments. The adapters keep no state and
 * ask the engine on every call.
 */
#include "platform/lua/lua_platform_classes.h"

#include "platform/app/application.h"
#include "platform/core/component.h"
#include "platform/lua/lua_class.h"
#include "platform/core/scene_object.h"
#include "platform/core/time.h"
#include "platform/math/color.h"

namespace corvid {

namespace {

// Looks the component up through the owner, so a script can ask any component for its sibling. A
// component without a scene object gives null instead of a dereference.
Component* GetComponentByName(Component& c, std::string_view type) {
  SceneObject* o = c.GetSceneObject();
  return o ? o->GetComponent(type) : nullptr;
}
// The view points into the Lua string, which is sure to last only for the call, so code that keeps
// the type name must copy it.
Component* ObjectGetComponent(SceneObject& o, std::string_view type) { return o.GetComponent(type); }
Component* ObjectAddComponent(SceneObject& o, std::string_view type) { return o.AddComponent(type); }
Transform* TransformParent(const Transform& t) { return t.Parent(); }
// A nil from the script arrives as a null parent, since pointer conversion maps nil to nullptr.
void TransformSetParent(Transform& t, Transform* parent) { t.SetParent(parent); }
// Lua numbers are doubles, so ids are exact up to 2^53 (9007199254740992); larger ones could
// collide after rounding.
double InstanceId(const Object& o) { return static_cast<double>(o.InstanceId()); }
SceneObject* CreateObject(std::string name) { return SceneObject::Create(std::move(name)); }
// Returns a copy, so a script that runs v = Vector3.zero and then sets v.x = 5 leaves the shared
// constant alone.
Vector3 V3Zero() { return Vector3::zero; }
Vector3 V3One() { return Vector3::one; }
float V3Magnitude(const Vector3& v) { return v.magnitude(); }
Vector2 V2Zero() { return Vector2::zero; }
Vector2 V2One() { return Vector2::one; }
float V2Magnitude(const Vector2& v) { return v.magnitude(); }

std::string PlatformName() {
  // There is no default case, which lets the compiler warn when a new platform is added without a
  // name here.
  switch (Application::Platform()) {
    case RuntimePlatform::Editor: return "editor";
    case RuntimePlatform::LinuxPlayer: return "linux";
    case RuntimePlatform::WindowsPlayer: return "windows";
    case RuntimePlatform::OSXPlayer: return "osx";
    case RuntimePlatform::Android: return "android";
    case RuntimePlatform::IPhonePlayer: return "ios";
  }
  return "";
}
int Reachability() { return static_cast<int>(Application::InternetReachability()); }
std::string PersistentPath() { return Application::PersistentDataPath(); }
std::string DataPath() { return Application::DataPath(); }
std::string StreamingPath() { return Application::StreamingAssetsPath(); }
std::string ProductName() { return Application::ProductName(); }
std::string AppVersion() { return Application::Version(); }
std::string AppIdentifier() { return Application::Identifier(); }
// Application.Quit() or Application.Quit(code): the status `corvid run` ends with.
void QuitWith(std::optional<int> code) { Application::Quit(code.value_or(0)); }
void OpenUrl(const std::string& url) { Application::OpenURL(url); }
// Stays a double: as a float, a clock past 65536 seconds would advance in steps of about 8 ms.
double RealTime() { return Time::RealtimeSinceStartup(); }

}  // namespace

// Each base is registered ahead of the classes that name it: Object, then Component, then
// Transform. This can run on the registration worker thread, so touch nothing but the binder's
// state.
void RegisterEngineLuaClasses(LuaBinder& b) {
  // The application as the engine offers it to scripts.
  struct ApplicationScript {};
  // ApplicationScript is an empty tag that gives the binder a C++ type to register; everything
  // under it is static, so no instance is needed.
  b.Class<ApplicationScript>("Application")
      .StaticProperty<&PlatformName>("platform")
      .StaticProperty<&Reachability>("internetReachability")
      .StaticProperty<&PersistentPath>("persistentDataPath")
      .StaticProperty<&DataPath>("dataPath")
      .StaticProperty<&StreamingPath>("streamingAssetsPath")
      .StaticProperty<&ProductName>("productName")
      .StaticProperty<&AppVersion>("version")
      .StaticProperty<&AppIdentifier>("identifier")
      // The scripts' own Time table (the start script's) copies it every frame.
      .StaticProperty<&RealTime>("realtimeSinceStartup")
      .Function<&QuitWith>("Quit", "code")
      .Function<&OpenUrl>("OpenURL", "url");
  // Destroy and DestroyImmediate are plain functions taking the object as an argument, unlike
  // GetInstanceID, which is called on it.
  b.Class<Object>("Object")
      .Property<&Object::Name, &Object::SetName>("name")
      .Method<&InstanceId>("GetInstanceID")
      .Function<&Object::Destroy>("Destroy", "obj")
      .Function<&Object::DestroyImmediate>("DestroyImmediate", "obj");
  b.Class<Component>("Component")
      .Base<Object>()
      .Property<&Component::GetSceneObject>("gameObject")
      .Property<&Component::GetTransform>("transform")
      .Property<&Component::Enabled, &Component::SetEnabled>("enabled")
      .Method<&GetComponentByName>("GetComponent", "type");
  b.Class<Vector3>("Vector3")
      .Constructor<float, float, float>()
      .Field<&Vector3::x>("x")
      .Field<&Vector3::y>("y")
      .Field<&Vector3::z>("z")
      .Property<&V3Magnitude>("magnitude")
      .StaticProperty<&V3Zero>("zero")
      .StaticProperty<&V3One>("one")
      .Function<&Vector3::Distance>("Distance", "a, b");
  b.Class<Vector2>("Vector2")
      .Constructor<float, float>()
      .Field<&Vector2::x>("x")
      .Field<&Vector2::y>("y")
      .Property<&V2Magnitude>("magnitude")
      .StaticProperty<&V2Zero>("zero")
      .StaticProperty<&V2One>("one")
      .Function<&Vector2::Distance>("Distance", "a, b");
  b.Class<Color>("Color")
      .Constructor<float, float, float, float>()
      .Field<&Color::r>("r")
      .Field<&Color::g>("g")
      .Field<&Color::b>("b")
      .Field<&Color::a>("a");
  // GetChild is bound directly, so the script's index reaches it unchanged, with no shift from
  // Lua's counting from 1.
  b.Class<Transform>("Transform")
      .Base<Component>()
      .Property<&Transform::Position, &Transform::SetPosition>("position")
      .Property<&Transform::LocalPosition, &Transform::SetLocalPosition>("localPosition")
      .Property<&Transform::LocalScale, &Transform::SetLocalScale>("localScale")
      .Property<&Transform::EulerAngles, &Transform::SetEulerAngles>("eulerAngles")
      .Property<&TransformParent, &TransformSetParent>("parent")
      .Property<&Transform::ChildCount>("childCount")
      .Method<&Transform::GetChild>("GetChild", "index")
      .Method<&Transform::Find>("Find", "path");
  // The active flags have getters only; scripts change them through SetActive. The cast on Find
  // selects the overload that takes a string_view.
  b.Class<SceneObject>("SceneObject")
      .Base<Object>()
      .Property<&SceneObject::Tag, &SceneObject::SetTag>("tag")
      .Property<&SceneObject::Layer, &SceneObject::SetLayer>("layer")
      .Property<&SceneObject::ActiveSelf>("activeSelf")
      .Property<&SceneObject::ActiveInHierarchy>("activeInHierarchy")
      .Property<&SceneObject::GetTransform>("transform")
      .Method<&SceneObject::SetActive>("SetActive", "active")
      .Method<&SceneObject::CompareTag>("CompareTag", "tag")
      .Method<&ObjectGetComponent>("GetComponent", "type")
      .Method<&ObjectAddComponent>("AddComponent", "type")
      .Function<&CreateObject>("Create", "name")
      .Function<static_cast<SceneObject* (*)(std::string_view)>(&SceneObject::Find)>("Find", "name")
      .Function<&SceneObject::FindWithTag>("FindWithTag", "tag");
}

}  // namespace corvid
