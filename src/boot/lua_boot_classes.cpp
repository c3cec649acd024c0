// Lua registration of boot's script-visible classes: the launch sequence,
// settings and tagged log, the Lua utilities, the client utilities, and the
// event channels.
#include <map>

#include "boot/client_util.h"
#include "boot/custom_log.h"
#include "boot/event_manager.h"
#include "boot/event_system.h"
#include "boot/game_root.h"
#include "boot/game_settings.h"
#include "boot/lua_manager.h"
#include "boot/lua_script_value.h"
#include "boot/lua_util.h"
#include "boot/md5.h"
#include "boot/path_util.h"
#include "boot/startup.h"
#include "platform/data/error.h"
#include "platform/lua/lua_class.h"
#include "platform/lua/lua_call.h"
#include "platform/core/scene_object.h"

namespace corvid {

namespace {

Startup* StartupInstance() { return Startup::Instance; }
// Read at each access, so scripts follow the pointer as roots come and go; it is null before a
// root's Awake and after the current root's OnDestroy.
GameRoot* GameRootInstance() { return GameRoot::Instance; }
// The first access creates the settings with their defaults, so a script may get an object whose
// config is still null.
GameSettings& SettingsInstance() { return GameSettings::Instance(); }
// Returns a copy. Changing the returned list does not touch the native one; the whole list has to
// be assigned back through SetEnabledTags.
std::vector<std::string> EnabledTags() { return CustomLog::lstEnableTag(); }
// Replaces the whole list; tags absent from the new one are no longer in it.
void SetEnabledTags(std::vector<std::string> tags) { CustomLog::lstEnableTag() = std::move(tags); }
std::map<TagLog, std::string> TagNames() { return CustomLog::LogTagsDic(); }
// This and BundleArch return copies and are bound without a setter, so scripts can read the values
// but not replace them here.
std::string BootLua() { return LuaManager::m_BootLua; }
std::string BundleArch() { return LuaManager::BunldleArch; }

// Out parameters come back as extra results: code, text.
std::pair<int, std::string> WebRequestGetTextSync(const std::string& url, float timeout) {
  // The native call fills this by reference, so it must finish before the pair is built. The text
  // is then moved out, and the code becomes a plain int for the script.
  std::string result;
  const WebRequestResult code = ClientUtil::WebRequestGetTextSync(url, result, timeout);
  return {static_cast<int>(code), std::move(result)};
}

// The request runs as a routine of the Lua host's component; the callback
// gets (result code, text).
void WebRequestGetText(const std::string& url, LuaFunction callback, float timeout) {
  // The handle is resolved at the time of the call. Without a live host nothing could drive the
  // routine, so the request is refused with an error and the callback is never called.
  Component* host = LuaManager::m_HostComponent.Get();
  if (!host) throw Error("there is no host component to run the request on");
  // The lambda holds its own copy of the callback, because this function returns while the request
  // may still be running. A capture by reference would dangle by then.
  host->StartRoutine(ClientUtil::WebRequestGetText(
      url, [callback](WebRequestResult code, std::string text) { callback.Call(static_cast<int>(code), text); },
      timeout));
}

// One wrapper for each argument count: a function pointer carries no default arguments, so each
// form that scripts may call needs an address of its own. This one leaves the pattern and the
// search option to PathUtil.
std::vector<std::string> GetFiles1(const std::string& p) { return PathUtil::GetFiles(p); }
std::vector<std::string> GetFiles2(const std::string& p, std::string_view pat) { return PathUtil::GetFiles(p, pat); }
std::vector<std::string> GetFiles3(const std::string& p, std::string_view pat, SearchOption o) {
  return PathUtil::GetFiles(p, pat, o);
}
// Same scheme as GetFiles: one to three arguments, with PathUtil deciding whatever the shorter
// forms leave out.
std::vector<std::string> GetDirs1(const std::string& p) { return PathUtil::GetDirectories(p); }
std::vector<std::string> GetDirs2(const std::string& p, std::string_view pat) { return PathUtil::GetDirectories(p, pat); }
std::vector<std::string> GetDirs3(const std::string& p, std::string_view pat, SearchOption o) {
  return PathUtil::GetDirectories(p, pat, o);
}
// The copy wrappers start at two arguments, since both paths are required, and pass PathUtil's
// bool result on unchanged.
bool CopyFiles2(const std::string& s, const std::string& d) { return PathUtil::CopyFiles(s, d); }
bool CopyFiles3(const std::string& s, const std::string& d, std::string_view pat) { return PathUtil::CopyFiles(s, d, pat); }
bool CopyFiles4(const std::string& s, const std::string& d, std::string_view pat, SearchOption o) {
  return PathUtil::CopyFiles(s, d, pat, o);
}
// Fixes a single signature, text in and string out, for the binder to take the address of.
std::string Md5Encode(std::string_view input) { return Md5::Encode(input); }

// Engine.EventSystem.Send(name, ...): any values, as native senders pass them.
int SendEvent(lua_State* L) {
  // Collects the arguments straight from the Lua stack, whose slots count from 1 while the vector
  // counts from 0. Send("hp", 5) has n = 2, so the name lands in values[0] and 5 in values[1]. An
  // explicit nil argument counts towards n as well.
  std::vector<ScriptValue> values;
  const int n = lua_gettop(L);
  values.reserve(static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i) values.push_back(ToScriptValue(L, i));
  Engine::EventSystem::SendValues(values);
  // The number of results left for Lua: none.
  return 0;
}

// The list form passes its vector on as one argument. The digit is not a count of strings here,
// unlike in Fire2 and Fire3, which pass two and three separate strings.
void Fire1(const std::string& evt, std::vector<std::string> args) { Client::EventManager::FireScriptEvent(evt, args); }
void Fire2(const std::string& evt, const std::string& a, const std::string& b) {
  Client::EventManager::FireScriptEvent(evt, a, b);
}
void Fire3(const std::string& evt, const std::string& a, const std::string& b, const std::string& c) {
  Client::EventManager::FireScriptEvent(evt, a, b, c);
}

}  // namespace

// Binds each C++ member to the name scripts use. The template arguments are checked by the
// compiler, but the quoted names are not: renaming a C++ member leaves scripts working, while
// changing a string breaks those that use it. The parameter lists follow the C++ order, as "url,
// callback, timeout" does for WebRequestGetText, so keep them in step when a signature changes.
void RegisterBootLuaClasses(LuaBinder& b) {
  // Instance goes through a getter function, while launcherLaunched and isReset are bound as
  // static fields. isDebug has only a getter here. The DebugMode enumeration is registered inside
  // the class because it is nested in Startup.
  b.Class<Startup>("Startup")
      .Base<Component>()
      .StaticProperty<&StartupInstance>("Instance")
      .StaticField<&Startup::launcherLaunched>("launcherLaunched")
      .StaticField<&Startup::isReset>("isReset")
      .StaticProperty<&Startup::isDebug>("isDebug")
      .Field<&Startup::useResAssetbundle>("useResAssetbundle")
      .Field<&Startup::useLuaAssetbundle>("useLuaAssetbundle")
      .Field<&Startup::bootPrefab>("bootPrefab")
      .Field<&Startup::bootLua>("bootLua")
      .Field<&Startup::destroySelf>("destroySelf")
      .Field<&Startup::debugMode>("debugMode")
      .Field<&Startup::m_Inited>("m_Inited")
      .Enum<Startup::DebugMode>("DebugMode", {{"DEFAULT", Startup::DebugMode::DEFAULT},
                                              {"DEBUG", Startup::DebugMode::DEBUG},
                                              {"RELEASE", Startup::DebugMode::RELEASE}});
  // Scripts can look an object up with GetObject or reach the container component itself through
  // m_otherObjects. GetObject gives a null pointer when there is no container or no lookup hook.
  b.Class<GameRoot>("GameRoot")
      .Base<Component>()
      .StaticProperty<&GameRootInstance>("Instance")
      .Field<&GameRoot::canvas2D>("canvas2D")
      .Field<&GameRoot::canvas3D>("canvas3D")
      .Field<&GameRoot::camera2D>("camera2D")
      .Field<&GameRoot::camera3D>("camera3D")
      .Field<&GameRoot::m_otherObjects>("m_otherObjects")
      .Method<&GameRoot::GetObject>("GetObject", "name");

  // The constructor lets scripts build a record of their own, which starts with hot update and SDK
  // reports on, DebugPack off and LoginType 0. LoginType is a plain int here; changing it does not
  // update GameSettings.login_type, which is derived only while settings are loaded.
  b.Class<GameSettingsConfig>("GameSettingsConfig")
      .Constructor<>()
      .Field<&GameSettingsConfig::EnableHotUpdate>("EnableHotUpdate")
      .Field<&GameSettingsConfig::EnableSDKReport>("EnableSDKReport")
      .Field<&GameSettingsConfig::DebugPack>("DebugPack")
      .Field<&GameSettingsConfig::LoginType>("LoginType");
  // Init is bound but InitFromText is not, so scripts can reload the built-in asset but not supply
  // text. A reload installs a new config record and sets runtime_mode and login_type again,
  // overwriting what a script had assigned to them; login_mode is left alone.
  b.Class<GameSettings>("GameSettings")
      .StaticProperty<&SettingsInstance>("Instance")
      .StaticField<&GameSettings::DOMESTIC_RUNTIME>("DOMESTIC_RUNTIME")
      .StaticField<&GameSettings::OVERSEA_RUNTIME>("OVERSEA_RUNTIME")
      .StaticField<&GameSettings::EDITOR_RUNTIME>("EDITOR_RUNTIME")
      .Method<&GameSettings::Init>("Init")
      .Field<&GameSettings::login_mode>("login_mode")
      .Field<&GameSettings::runtime_mode>("runtime_mode")
      .Field<&GameSettings::login_type>("login_type")
      .Field<&GameSettings::config>("config");
  b.Enum<LoginMode>("LoginMode", {{"Debug", LoginMode::Debug}, {"SDK", LoginMode::SDK}});
  // These values match the number in the settings text: a LoginType of 2 there becomes Oversea.
  b.Enum<LoginType>("LoginType", {{"None", LoginType::None}, {"Domestic", LoginType::Domestic},
                                  {"Oversea", LoginType::Oversea}});
  // The numbering differs from LoginType: Oversea is 2 there but OverseaRuntime is 0 here, so a
  // number must not be carried from one to the other.
  b.Enum<RuntimeType>("RuntimeType", {{"OverseaRuntime", RuntimeType::OverseaRuntime},
                                      {"DomesticRuntime", RuntimeType::DomesticRuntime},
                                      {"EditorRuntime", RuntimeType::EditorRuntime}});
  // The names are listed by hand, so a new tag also needs an entry here before scripts can use it
  // by name.
  b.Enum<TagLog>("TagLog", {{"Hotfix", TagLog::Hotfix}, {"ModulesMgr", TagLog::ModulesMgr}, {"I18nD", TagLog::I18nD},
                            {"ModuleD", TagLog::ModuleD}, {"SDKDebug", TagLog::SDKDebug}});
  // The enabled list can be read and assigned, whereas the tag names have only a getter.
  b.Class<CustomLog>("CustomLog")
      .Function<&CustomLog::Init>("Init")
      .Function<&CustomLog::LogTag>("LogTag", "tagLog, content")
      .Function<&CustomLog::IsEnabled>("IsEnabled", "tagLog")
      .StaticProperty<&EnabledTags, &SetEnabledTags>("lstEnableTag")
      .StaticProperty<&TagNames>("LogTagsDic");

  // Scripts open the socket library themselves when they want it.
  b.Class<LuaManager>("LuaManager")
      .Function<&LuaManager::OpenLuaSocket>("OpenLuaSocket")
      .Function<&LuaManager::GetLuaArchFile>("GetLuaArchFile")
      .StaticProperty<&BootLua>("m_BootLua")
      .StaticProperty<&BundleArch>("BunldleArch");
  b.Class<LuaUtil>("LuaUtil")
      .Function<&LuaUtil::GetLuaFiles>("GetLuaFiles", "dir")
      .Function<&LuaUtil::Find>("Find", "tf, name, includeInactive")
      .Function<&LuaUtil::FindWithTag>("FindWithTag", "tf, name, includeInactive")
      .Function<&LuaUtil::GetPlatformName>("GetPlatformName")
      .Function<&LuaUtil::GetLuaDir>("GetLuaDir", "path, root");

  // Most entries bind the native function directly. The two WebRequest entries use the wrappers
  // above instead, because one native form returns its text through a reference and the other
  // yields a routine that a component has to run.
  b.Class<ClientUtil>("ClientUtil")
      .Function<&ClientUtil::ReadActionCfg>("ReadActionCfg", "name")
      .Function<&ClientUtil::CompareVersion>("CompareVersion", "v1, v2")
      .Function<&ClientUtil::GetCurrentVersion>("GetCurrentVersion")
      .Function<&ClientUtil::HTTPUrlExists>("HTTPUrlExists", "url, timeout")
      .Function<&WebRequestGetTextSync>("WebRequestGetTextSync", "url, timeout")
      .Function<&ClientUtil::HTTPGetText>("HTTPGetText", "url, timeout")
      .Function<&WebRequestGetText>("WebRequestGetText", "url, callback, timeout")
      .Function<&ClientUtil::IsReleaseVersion>("IsReleaseVersion")
      .Function<&ClientUtil::Md5>("Md5", "data")
      .Function<&ClientUtil::GetVersionInFile>("GetVersionInFile", "strVersion")
      .Function<&ClientUtil::ReadFile>("ReadFile", "strFileName")
      .Function<&ClientUtil::WriteFile>("WriteFile", "strFileName, strContent")
      .Function<&ClientUtil::CheckFileExist>("CheckFileExist", "strFileName");
  // Used as the last argument of the longest GetFiles, GetDirectories and CopyFiles forms.
  b.Enum<SearchOption>("SearchOption", {{"TopDirectoryOnly", SearchOption::TopDirectoryOnly},
                                        {"AllDirectories", SearchOption::AllDirectories}});
  // Overloads gathers the wrappers for each argument count under one script name: GetFiles with a
  // path and a pattern corresponds to GetFiles2. A further form needs both a wrapper and an entry
  // in this list.
  b.Class<PathUtil>("PathUtil")
      .Function<&PathUtil::Combine>("Combine", "path0, path1")
      .Function<&PathUtil::Normalize>("Normalize", "path")
      .Function<&PathUtil::GetFileName>("GetFileName", "path, exclusive_ext")
      .Function<&PathUtil::GetParentPath>("GetParentPath", "path, level")
      .Function<&PathUtil::GetRelativePath>("GetRelativePath", "rootpath, abspath")
      .Function<&PathUtil::CheckAndCreateDirectory>("CheckAndCreateDirectory", "path, overwrite")
      .Function<&PathUtil::CreateDirectoryRecursively>("CreateDirectoryRecursively", "path")
      .Overloads<&GetFiles1, &GetFiles2, &GetFiles3>("GetFiles")
      .Overloads<&GetDirs1, &GetDirs2, &GetDirs3>("GetDirectories")
      .Function<&PathUtil::CopyFile>("CopyFile", "sourceFile, destFile, overwrite")
      .Overloads<&CopyFiles2, &CopyFiles3, &CopyFiles4>("CopyFiles");
  b.Class<Md5>("Md5").Function<&Md5Encode>("Encode", "input").Function<&Md5::EncodeFile>("EncodeFile", "path");

  // Registered raw because the number and kinds of arguments vary from call to call; SendEvent
  // reads the Lua stack itself, which a fixed C++ signature could not express.
  b.Class<Engine::EventSystem>("Engine.EventSystem").RawFunction("Send", &SendEvent);
  // Mind the argument order: registering and unregistering one event take the event first and
  // userdata last, while IsListeningEvent takes userdata first.
  b.Class<Client::EventManager>("Client.EventManager")
      .Function<&Client::EventManager::RegisterLuaEvent>("RegisterLuaEvent", "evt, func, userdata")
      .Function<&Client::EventManager::IsListeningEvent>("IsListeningEvent", "userdata, evt")
      .Function<&Client::EventManager::UnregisterLuaEvent>("UnregisterLuaEvent", "evt, func, userdata")
      .Function<&Client::EventManager::UnregisterLuaEvents>("UnregisterLuaEvents", "listener")
      .Overloads<&Fire1, &Fire2, &Fire3>("FireScriptEvent")
      .Function<&Client::EventManager::Clear>("Clear");
}

}  // namespace corvid
