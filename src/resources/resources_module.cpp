/*
 * Connects the static resource manager to scripts, the boot hooks and UI images. The small free
 * functions adapt signatures for the Lua binder: optional script arguments become enum values or
 * C++ callbacks, and enums become names or integers. InstallResourcesModule itself loads nothing;
 * it hands over callables that reach ResourceManager when a hook, an image or a script runs them.
 * The two C++ readers, for script files and for textures, copy the bytes out before they give the
 * request back.
 */
#include "resources/resources_module.h"

#include "boot/service_hooks.h"
#include "platform/lua/lua_class.h"
#include "platform/lua/lua_call.h"
#include "platform/lua/lua_registrar.h"
#include "platform/core/scene_object.h"
#include "platform/io/text_asset.h"
#include "platform/render/texture2d.h"
#include "platform/ui/graphic.h"
#include "resources/resource_manager.h"

namespace corvid {

namespace {

// Nil and "" both mean Object, which accepts any asset. Any other name that AssetTypeFromName does
// not know throws, so a misspelt type is reported at the call and not treated as Object.
AssetType TypeArgument(const std::optional<std::string>& name) {
  if (!name || name->empty()) return AssetType::Object;
  if (auto type = AssetTypeFromName(*name)) return *type;
  throw std::invalid_argument("unknown asset type \"" + *name + "\" (Object, TextAsset, Texture2D, ObjectTemplate)");
}

// An absent or invalid script function becomes an empty std::function, which must be tested before
// it is called, as calling one throws std::bad_function_call. Otherwise the lambda holds its own
// LuaFunction, because an asynchronous load can finish long after this argument is gone.
OnResourceLoaded Callback(const std::optional<LuaFunction>& fn) {
  if (!fn || !fn->Valid()) return nullptr;
  return [fn = *fn](Object* loaded) { fn.Call(loaded); };
}

std::shared_ptr<AssetRequest> LuaLoadAsset(const std::string& path, std::optional<std::string> type) {
  return ResourceManager::LoadAsset(path, TypeArgument(type));
}
std::shared_ptr<AssetRequest> LuaLoadAssetAsync(const std::string& path, std::optional<LuaFunction> callback,
                                                std::optional<std::string> type) {
  // Both conversions run before LoadAssetAsync is entered, so a bad type name throws without
  // starting a load and the callback is not called.
  return ResourceManager::LoadAssetAsync(path, Callback(callback), TypeArgument(type));
}
void LuaLoadObjectAsync(const std::string& path, std::optional<LuaFunction> callback) {
  ResourceManager::LoadObjectAsync(path, Callback(callback));
}
void LuaLoadSprite(const std::string&, std::optional<LuaFunction>) {}
void LuaUnloadAssetRequest(std::shared_ptr<AssetRequest> req) { ResourceManager::UnloadAsset(req); }
// Takes the full path, unlike the loading functions. A script can build it with ResolvePath:
// "ui/a.png" becomes "Assets/Media/ui/a.png".
void LuaUnloadAssetPath(const std::string& path) { ResourceManager::UnloadAsset(path); }
std::string LuaGetBundlePath(const std::string& name) { return ResourceManager::GetBundlePath(name); }
std::string LuaResolvePath(const std::string& path) { return ResourceManager::ResolvePath(path); }
bool GetDebugLog() { return ResourceManager::DebugLog; }
void SetDebugLog(bool on) { ResourceManager::DebugLog = on; }

// Request members that need a conversion on the way to Lua.
std::optional<std::string> RequestError(Request& r) { return r.Error(); }
void SetRequestError(Request& r, std::optional<std::string> e) { r.SetError(std::move(e)); }
std::string RequestAssetType(Request& r) { return AssetTypeName(r.AssetType); }
// Nil or "" sets the type back to Object; an unknown name throws and leaves the request as it was.
void SetRequestAssetType(Request& r, std::optional<std::string> type) { r.AssetType = TypeArgument(type); }
Object* RequestAsset(Request& r) { return r.asset(); }
int RequestState(Request& r) { return static_cast<int>(r.State()); }
// A script's Completed, kept so that reading the property gives it back.
struct ScriptCompleted {
  // A named type and not a lambda, since RequestCompleted has to name it to find it inside the
  // std::function. The request is not passed on: the script function is called without arguments.
  LuaFunction fn;
  void operator()(Request&) const { fn.Call(); }
};
// target() gives null when Completed is empty or holds a callable of another type, so a handler
// set from C++ reads as an empty LuaFunction.
LuaFunction RequestCompleted(Request& r) {
  const auto* script = r.Completed.target<ScriptCompleted>();
  return script ? script->fn : LuaFunction{};
}
// Replaces whatever handler is there, including one set from C++; nil or an invalid function
// clears it.
void SetRequestCompleted(Request& r, std::optional<LuaFunction> fn) {
  if (fn && fn->Valid()) r.Completed = ScriptCompleted{*fn};
  else r.Completed = nullptr;
}
void Require(Reference& r, Object* o) { r.Require(o); }
void Dequire(Reference& r, Handle<Object> o) { r.Dequire(o); }
std::string TextOf(TextAsset& t) { return std::string(t.Text()); }
std::vector<uint8_t> BytesOf(TextAsset& t) { return {t.Bytes().begin(), t.Bytes().end()}; }
AssetBundle* BundleOf(BundleRequest& r) { return r.Bundle(); }

// Each class declared here comes after the base it names, such as Reference, then Request, then
// AssetRequest. Object is named as a base but is not declared in this function. The quoted names
// are what scripts use, so changing one breaks the scripts that use it.
void RegisterResources(LuaBinder& b) {
  b.Enum<LoadState>("LoadState", {{"Init", LoadState::Init},
                                  {"LoadAssetBundle", LoadState::LoadAssetBundle},
                                  {"LoadAsset", LoadState::LoadAsset},
                                  {"Loaded", LoadState::Loaded},
                                  {"Unload", LoadState::Unload}});
  b.Class<TextAsset>("TextAsset").Base<Object>().Property<&TextOf>("text").Property<&BytesOf>("bytes");
  b.Class<Texture2D>("Texture2D").Base<Object>().Property<&Texture2D::Width>("width").Property<&Texture2D::Height>("height");
  b.Class<AssetBundle>("AssetBundle").Base<Object>();
  b.Class<Reference>("Reference")
      .Property<&Reference::RefCount>("RefCount")
      .Method<&Reference::Retain>("Retain")
      .Method<&Reference::Release>("Release")
      .Method<&Reference::IsUnused>("IsUnused")
      .Method<&Require>("Require", "obj")
      .Method<&Dequire>("Dequire", "obj")
      .Property<&Reference::checkRequires>("checkRequires");
  // Name, Text and Bytes are bound as plain fields. AssetType, Completed and Error go through the
  // converting functions above, and the properties given a single function have no setter.
  b.Class<Request>("Request")
      .Base<Reference>()
      .Property<&RequestAssetType, &SetRequestAssetType>("AssetType")
      .Property<&RequestCompleted, &SetRequestCompleted>("Completed")
      .Field<&Request::Name>("Name")
      .Field<&Request::Text>("Text")
      .Field<&Request::Bytes>("Bytes")
      .Property<&RequestState>("m_State")
      .Property<&Request::IsDone>("IsDone")
      .Property<&Request::Progress>("Progress")
      .Property<&RequestError, &SetRequestError>("Error")
      .Property<&RequestAsset>("asset")
      .Method<&Request::LoadImmediate>("LoadImmediate");
  b.Class<AssetRequest>("AssetRequest").Base<Request>();
  b.Class<AssetRequestSync>("AssetRequestSync").Base<AssetRequest>();
  b.Class<AssetRequestAsync>("AssetRequestAsync").Base<AssetRequest>();
  b.Class<BundleRequest>("BundleRequest").Base<Request>().Property<&BundleOf>("Bundle");
  b.Class<BundleRequestSync>("BundleRequestSync").Base<BundleRequest>();
  b.Class<BundleRequestAsync>("BundleRequestAsync").Base<BundleRequest>();
  // A Lua... wrapper stands in where the C++ function takes an enum, a std::function or a
  // string_view, or is overloaded; the others are bound directly.
  b.Class<ResourceManager>("ResourceManager")
      .Constant("MEDIA_PATH", std::string(ResourceManager::MEDIA_PATH))
      .StaticProperty<&GetDebugLog, &SetDebugLog>("DebugLog")
      .Function<&ResourceManager::Init>("Init")
      .Function<&ResourceManager::Shutdown>("Shutdown")
      .Function<&ResourceManager::Update>("Update")
      .Function<&ResourceManager::ReadManifest>("ReadManifest")
      .Function<&LuaLoadAsset>("LoadAsset", "path, type")
      .Function<&LuaLoadAssetAsync>("LoadAssetAsync", "path, callback, type")
      .Function<&ResourceManager::LoadObject>("LoadObject", "path")
      .Function<&LuaLoadObjectAsync>("LoadObjectAsync", "path, callback")
      .Overloads<&LuaUnloadAssetRequest, &LuaUnloadAssetPath>("UnloadAsset")
      .Function<&ResourceManager::AssetExist>("AssetExist", "path")
      .Function<&ResourceManager::LoadBundle>("LoadBundle", "bundleName")
      .Function<&ResourceManager::LoadBundleAsync>("LoadBundleAsync", "bundleName")
      .Function<&ResourceManager::UnloadBundle>("UnloadBundle", "req")
      .Function<&ResourceManager::GetBundleDependencies>("GetBundleDependencies", "bundleName")
      .Function<&LuaGetBundlePath>("GetBundlePath", "bundleName")
      .Function<&LuaResolvePath>("ResolvePath", "path")
      .Function<&ResourceManager::GetLuaFiles>("GetLuaFiles", "dir")
      .Function<&LuaLoadSprite>("LoadSprite", "path, callback");
}

}  // namespace

void InstallResourcesModule() {
  auto& s = Services();
  s.resource_init = [] { ResourceManager::Init(); };
  // The cast gives null both when nothing was loaded and when the path names an asset that is no
  // scene object, such as a texture.
  s.resource_load_object = [](const std::string& path) -> SceneObject* {
    return dynamic_cast<SceneObject*>(ResourceManager::LoadObject(path));
  };
  s.resource_update = [] { ResourceManager::Update(); };
  s.resource_shutdown = [] { ResourceManager::Shutdown(); };
  s.lua_bundle_read = [](const std::string& assetPath) -> std::optional<std::string> {
    auto req = ResourceManager::LoadAsset(assetPath, AssetType::TextAsset);
    auto* text = dynamic_cast<TextAsset*>(req ? req->asset() : nullptr);
    // Covers a path the manifest does not list as well as an asset that is not text; the caller
    // sees nullopt for both.
    if (!text) return std::nullopt;
    // Copied before UnloadAsset, because the text asset belongs to the request and may go once
    // that is given up.
    std::string bytes = text->Bytes();
    ResourceManager::UnloadAsset(req);
    return bytes;
  };
  s.lua_get_lua_files = [](const std::string& dir) { return ResourceManager::GetLuaFiles(dir); };
  // An image keeps a copy of its texture's bytes, so that its sprite does not
  // hang on the bundle's life.
  UIImage::SetTextureLoader([](const std::string& path) -> std::shared_ptr<Texture2D> {
    auto req = ResourceManager::LoadAsset(path, AssetType::Texture2D);
    auto* texture = dynamic_cast<Texture2D*>(req ? req->asset() : nullptr);
    // The copy has to be made before the unload below, while the loaded texture is still held by
    // its request. A missing or differently typed asset gives a null texture.
    std::shared_ptr<Texture2D> copy = texture ? std::make_shared<Texture2D>(path, texture->Bytes()) : nullptr;
    ResourceManager::UnloadAsset(req);
    return copy;
  });
  AddLuaRegistrar("resources", &RegisterResources);
}

}  // namespace corvid
