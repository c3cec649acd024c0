/*
 * Connects the native update code to the program on two sides: service slots and component types
 * for the engine, and Lua classes for the scripts. InstallHotUpdateModule is the way in; it
 * refills the slots on every call, but registers the types and the Lua registrar on the first call
 * only. The registrar later runs RegisterHotUpdateLua with a binder, which ties script names to
 * native members or to the small adapters above it. The adapters turn Lua functions, tables, nil
 * and parsed JSON into what the native classes take, and hold no state of their own. State lives
 * in the singletons, in GameUILoading::main and in the one static flag of the install function.
 */
#include "hotupdate/hotupdate_module.h"

#include "boot/service_hooks.h"
#include "hotupdate/download_manager.h"
#include "hotupdate/game_ui_loading.h"
#include "hotupdate/hot_update_config.h"
#include "hotupdate/hot_update_lua.h"
#include "hotupdate/hot_update_proxy_debug.h"
#include "hotupdate/hot_update_ui_announcement.h"
#include "hotupdate/hot_update_ui_message_box.h"
#include "hotupdate/update_staging.h"
#include "platform/core/scene_object.h"
#include "platform/ui/button.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/core/component_registry.h"
#include "platform/data/json_document.h"
#include "platform/io/web_request.h"
#include "platform/lua/lua_class.h"
#include "platform/lua/lua_call.h"
#include "platform/lua/lua_registrar.h"

namespace corvid {

// Parsed configuration reaches the scripts as plain tables (objects keyed by
// member name, arrays as sequences); a missing value is nil.
template <>
struct LuaStack<JsonView> {
  static constexpr bool kBoxed = false;
  // The conversion runs one way, from native to Lua. No script value passes as a JsonView, so Is
  // refuses everything and Get raises an error. Get has no return statement and therefore relies
  // on TypeError not coming back.
  static bool Is(lua_State*, int) { return false; }
  static JsonView Get(lua_State* L, int idx) { lua_detail::TypeError(L, idx, "configuration value"); }
  // Every case leaves exactly one value on the Lua stack, however deep the recursion went. The
  // array and object cases depend on that for their relative indexes, so a new case must keep the
  // same balance.
  static void Push(lua_State* L, JsonView v) {
    switch (v.Type()) {
      // Inside a container, nil means absence: {"a":null} becomes a table without the key a, and
      // [1,null,3] gets a hole at index 2, where the length operator is no longer dependable.
      // Scripts cannot tell a null member from one that was not there.
      case JsonType::Missing:
      case JsonType::Null:
        lua_pushnil(L);
        break;
      case JsonType::Bool:
        lua_pushboolean(L, v.GetBool());
        break;
      case JsonType::Number:
        // Numbers travel as doubles, so integers beyond 2^53 may lose their last digits. Long
        // identifiers keep their exact value only as JSON strings.
        lua_pushnumber(L, v.GetDouble());
        break;
      case JsonType::String:
        // Passing the length explicitly keeps strings that contain zero bytes whole.
        lua_pushlstring(L, v.GetString().data(), v.GetString().size());
        break;
      case JsonType::Array:
        lua_createtable(L, static_cast<int>(v.Size()), 0);
        for (size_t i = 0; i < v.Size(); ++i) {
          Push(L, v[i]);
          // JSON counts from 0 and Lua from 1. For [10,20], i = 0 stores 10 at index 1 and i = 1
          // stores 20 at index 2. The element sits on top with the table below it, hence -2, and
          // the call pops the element so the table is on top again for the next round.
          lua_rawseti(L, -2, static_cast<int>(i + 1));
        }
        break;
      case JsonType::Object:
        lua_createtable(L, 0, static_cast<int>(v.Size()));
        for (size_t i = 0; i < v.Size(); ++i) {
          lua_pushlstring(L, v.MemberName(i).data(), v.MemberName(i).size());
          Push(L, v.MemberValue(i));
          // Key and value lie above the table, which puts it at -3, and both are popped here. If
          // the view lists a name twice, the later value replaces the earlier one.
          lua_rawset(L, -3);
        }
        break;
    }
  }
};

namespace {

using HotUpdate::HotUpdateConfig;

HotUpdateConfig& ConfigInstance() { return HotUpdateConfig::Instance(); }
// A document that has not been set gives a default view instead of dereferencing an empty
// optional, so scripts may read the properties before the configuration has been parsed.
JsonView Root(const std::optional<JsonDocument>& doc) { return doc ? doc->Root() : JsonView(); }
// Reading one of these four properties converts the whole document again through Push. Scripts get
// a fresh table each time: changes to it do not reach the native configuration, and a loop should
// keep the table in a local rather than read the property repeatedly.
JsonView ClientCfg(HotUpdateConfig& c) { return Root(c.ClientCfgDic); }
JsonView RemoteCfg(HotUpdateConfig& c) { return Root(c.RemoteCfgDic); }
JsonView RemoteStartupCfg(HotUpdateConfig& c) { return Root(c.RemoteStartupCfgDic); }
JsonView RemoteModulesCfg(HotUpdateConfig& c) { return Root(c.RemoteModulesCfgDic); }

DownloadManager* ManagerInstance() { return DownloadManager::Instance(); }
// Nothing ever fills the list; scripts that look at it see an empty table.
std::vector<std::string> Loadings(DownloadManager&) { return {}; }

// The lambdas capture the Lua functions by value because they are called after this function has
// returned. Only progress is optional; total is called without a test, so scripts have to pass it.
void DownloadFile(DownloadManager& m, std::string url, std::string savePath, LuaFunction total,
                  LuaFunction progress) {
  DownloadManager::ProgressCallback on_progress;
  // Without a script function the callback stays an empty std::function, which the receiver can
  // test for, rather than a wrapper around an invalid LuaFunction.
  if (progress.Valid()) on_progress = [progress](float p) { progress.Call(p); };
  m.DownloadFile(std::move(url), std::move(savePath), [total](bool ok, int code) { total.Call(ok, code); },
                 std::move(on_progress));
}

void CustomUnzipFile(DownloadManager& m, std::string zip, std::string dir, LuaFunction callback) {
  m.CustomUnzipFile(std::move(zip), std::move(dir),
                    [callback](bool ok, const std::string& error) { callback.Call(ok, error); });
}

// Scripts cannot hold a native routine, so the extraction runs on the manager.
void DecompressInCo(DownloadManager& m, std::string path, std::string saveDir, LuaFunction complete,
                    LuaFunction progress) {
  std::function<void(float)> on_progress;
  if (progress.Valid()) on_progress = [progress](float p) { progress.Call(p); };
  // Nothing is returned to the script, so the outcome arrives only through complete, and code that
  // needs the extracted files belongs in that callback.
  m.StartRoutine(m.DecompressInCo(std::move(path), std::move(saveDir),
                                  [complete](bool ok) { complete.Call(ok); }, std::move(on_progress)));
}

using HotUpdate::HotUpdateUIAnnouncement;
using HotUpdate::HotUpdateUIMessageBox;

// Gives null when there is no loading screen, so callers in this file test the result of
// main.Get() before using it.
GameUILoading* LoadingMain() { return GameUILoading::main.Get(); }
void SetLoadingMain(GameUILoading* m) { GameUILoading::main = m; }
// M is a pointer to a member, so one template serves all the handle fields:
// GetHandle<&GameUILoading::Tips> returns l.Tips.Get().
template <auto M>
auto GetHandle(GameUILoading& l) { return (l.*M).Get(); }
// The binder takes the address of this function, which leaves no argument to deduce T from. Each
// use has to name the type, and it must fit the field, such as Text for textLoadingTips.
template <auto M, class T>
void SetHandle(GameUILoading& l, T* v) { l.*M = v; }
// A nil text counts as an empty one.
using OptText = std::optional<std::string>;
void MainSetTextProgress(const OptText& s) { GameUILoading::MainSetTextProgress(s.value_or("")); }
void MainSetTextTips(const OptText& s) { GameUILoading::MainSetTextTips(s.value_or("")); }
void SetTextProgress(GameUILoading& l, const OptText& s) { l.SetTextProgress(s.value_or("")); }
void SetTextTips(GameUILoading& l, const OptText& s) { l.SetTextTips(s.value_or("")); }
// Scripts receive a copy, and the property has no setter, so the native list cannot be altered
// from Lua.
std::vector<std::string> Postfixes() { return {GameUILoading::POSTFIXS.begin(), GameUILoading::POSTFIXS.end()}; }
// Scripts cannot hold a native routine: both run on the loading screen itself.
void LoadingInCo(const std::string& content, float progress) {
  // With no loading screen the call does nothing and raises no error.
  if (GameUILoading* m = GameUILoading::main.Get()) m->StartRoutine(GameUILoading::SetLoadingInCo(content, progress));
}
void StepToEnd() {
  // The routine is started and left to run; a script gets no handle to wait on. Native callers
  // that need to wait use the loading_step_to_end slot, which returns the routine itself.
  if (GameUILoading* m = GameUILoading::main.Get()) m->StartRoutine(GameUILoading::StepToEnd());
}

// Buttons come from scripts as tables {text = "确定", callback = function() end, isHideOnClick = false}.
void ShowBox(HotUpdateUIMessageBox& box, std::string_view title, std::string_view content, std::vector<LuaTable> buttons) {
  // Each table becomes one button, in the order given. For {text = "OK"} the result is the text
  // "OK", isHideOnClick true and an empty callback.
  std::vector<HotUpdateUIMessageBox::BtnData> data;
  data.reserve(buttons.size());
  for (const LuaTable& t : buttons) {
    HotUpdateUIMessageBox::BtnData d;
    d.text = t.Get<std::string>("text").value_or("");
    // A button hides the box unless the script explicitly says false.
    d.isHideOnClick = t.Get<bool>("isHideOnClick").value_or(true);
    // The closure takes its own copy of the function, since t and the local optional are gone long
    // before the button is clicked. A missing callback leaves d.callback empty.
    if (auto f = t.Get<LuaFunction>("callback")) d.callback = [f = *f] { f.Call(); };
    data.push_back(std::move(d));
  }
  box.ShowBox(title, content, data);
}
Text* BoxTitle(HotUpdateUIMessageBox& b) { return b.textTitle.Get(); }
// The spelling textCotnent is shared by the native field, the Lua property and the component
// registration, so a rename has to cover all of them together.
Text* BoxContent(HotUpdateUIMessageBox& b) { return b.textCotnent.Get(); }
Text* AnnouncementText(HotUpdateUIAnnouncement& a) { return a.textContent.Get(); }
void AnnouncementSetText(HotUpdateUIAnnouncement& a, std::string_view s) { a.SetText(s); }

}  // namespace

// The strings are the names scripts use, so changing one breaks its callers without a compile
// error. A Property with one function is read-only, and a second function makes it writable.
// Method entries work on an object, which the free adapters take as their first parameter;
// Function entries need none.
void RegisterHotUpdateLua(LuaBinder& b) {
  RegisterHotUpdateProxyLua(b);
  // SetLoadingInCo and StepToEnd are bound to the adapters, not to the native routines of the same
  // names. The MainSet functions are called on the class, while SetTextProgress, SetTextTips and
  // SetSliderProgress need an instance.
  b.Class<GameUILoading>("GameUILoading")
      .Base<Component>()
      .StaticProperty<&LoadingMain, &SetLoadingMain>("main")
      .StaticProperty<&Postfixes>("POSTFIXS")
      .Property<&GetHandle<&GameUILoading::textLoadingProgress>, &SetHandle<&GameUILoading::textLoadingProgress, Text>>(
          "textLoadingProgress")
      .Property<&GetHandle<&GameUILoading::textLoadingTips>, &SetHandle<&GameUILoading::textLoadingTips, Text>>(
          "textLoadingTips")
      .Property<&GetHandle<&GameUILoading::sliderLoadingProgress>,
                &SetHandle<&GameUILoading::sliderLoadingProgress, Slider>>("sliderLoadingProgress")
      .Property<&GetHandle<&GameUILoading::titleDomestic>, &SetHandle<&GameUILoading::titleDomestic, SceneObject>>(
          "titleDomestic")
      .Property<&GetHandle<&GameUILoading::titleOversea>, &SetHandle<&GameUILoading::titleOversea, SceneObject>>(
          "titleOversea")
      .Property<&GetHandle<&GameUILoading::Tips>, &SetHandle<&GameUILoading::Tips, SceneObject>>("Tips")
      .Method<&SetTextProgress>("SetTextProgress", "text")
      .Method<&SetTextTips>("SetTextTips", "text")
      .Method<&GameUILoading::SetSliderProgress>("SetSliderProgress", "value")
      .Function<&MainSetTextProgress>("MainSetTextProgress", "text")
      .Function<&MainSetTextTips>("MainSetTextTips", "text")
      .Function<&GameUILoading::MainSetSliderProgress>("MainSetSliderProgress", "value")
      .Function<&GameUILoading::SetActive>("SetActive", "enabled")
      .Function<&LoadingInCo>("SetLoadingInCo", "content, progress")
      .Function<&StepToEnd>("StepToEnd");
  b.Class<HotUpdateUIMessageBox>("HotUpdate.HotUpdateUIMessageBox")
      .Base<Component>()
      .Property<&BoxTitle>("textTitle")
      .Property<&BoxContent>("textCotnent")
      .Method<&ShowBox>("ShowBox", "title, content, btnDatas")
      .Method<&HotUpdateUIMessageBox::Hide>("Hide");
  b.Class<HotUpdateUIAnnouncement>("HotUpdate.HotUpdateUIAnnouncement")
      .Base<Component>()
      .Property<&AnnouncementText>("textContent")
      .Method<&AnnouncementSetText>("SetText", "text");

  // The four configuration documents go through the getters above, which turn them into views that
  // Push can convert; the Field entries name their members directly.
  b.Class<HotUpdateConfig>("HotUpdate.HotUpdateConfig")
      .StaticProperty<&ConfigInstance>("Instance")
      .Field<&HotUpdateConfig::VERSION_FILE_NAME>("VERSION_FILE_NAME")
      .Field<&HotUpdateConfig::EMPTY_VERSION>("EMPTY_VERSION")
      .Field<&HotUpdateConfig::AUTO_DOWNLOAD_SIZE>("AUTO_DOWNLOAD_SIZE")
      .Field<&HotUpdateConfig::WIFI_AUTO_DOWNLOAD_SIZE>("WIFI_AUTO_DOWNLOAD_SIZE")
      .Field<&HotUpdateConfig::NOWIFI_AUTO_DOWNLOAD_SIZE>("NOWIFI_AUTO_DOWNLOAD_SIZE")
      .Field<&HotUpdateConfig::GooglePlay_Download_URL>("GooglePlay_Download_URL")
      .Field<&HotUpdateConfig::MAIN_CDN>("MAIN_CDN")
      .Field<&HotUpdateConfig::IsInit>("IsInit")
      .Field<&HotUpdateConfig::IsRemoteCfgInit>("IsRemoteCfgInit")
      .Property<&ClientCfg>("ClientCfgDic")
      .Property<&RemoteCfg>("RemoteCfgDic")
      .Property<&RemoteStartupCfg>("RemoteStartupCfgDic")
      .Property<&RemoteModulesCfg>("RemoteModulesCfgDic")
      .Field<&HotUpdateConfig::RemoteModulesInfo>("RemoteModulesInfo")
      .Field<&HotUpdateConfig::VersionPersistentArr>("VersionPersistentArr")
      .Field<&HotUpdateConfig::VersionStreamingArr>("VersionStreamingArr")
      .Field<&HotUpdateConfig::LocalVersionArr>("LocalVersionArr")
      .Field<&HotUpdateConfig::RemoteVersionArr>("RemoteVersionArr")
      .Field<&HotUpdateConfig::RemoteVersionText>("RemoteVersionText")
      .Field<&HotUpdateConfig::DownloadPatchUrlList>("DownloadPatchUrlList")
      .Property<&HotUpdateConfig::PersistentVersionFilePath>("PersistentVersionFilePath")
      .Property<&HotUpdateConfig::IsExistPersistentVersion>("IsExistPersistentVersion")
      .Property<&HotUpdateConfig::IsExistStreamingVersion>("IsExistStreamingVersion")
      .Property<&HotUpdateConfig::LastPersistentVersion>("LastPersistentVersion")
      .Property<&HotUpdateConfig::LastStreamingVersion>("LastStreamingVersion")
      .Property<&HotUpdateConfig::CurVersion>("CurVersion")
      .Property<&HotUpdateConfig::IsMaintaining>("IsMaintaining")
      .Property<&HotUpdateConfig::ApkName>("ApkName")
      .Property<&HotUpdateConfig::ApkSavePath>("ApkSavePath")
      .Method<&HotUpdateConfig::Init>("Init")
      .Method<&HotUpdateConfig::InitVersionArr>("InitVersionArr")
      .Method<&HotUpdateConfig::InitRemoteCfg>("InitRemoteCfg")
      .Method<&HotUpdateConfig::TryGetClientCfg>("TryGetClientCfg", "key")
      .Method<&HotUpdateConfig::TryGetRemoteCfg>("TryGetRemoteCfg", "key, log")
      .Method<&HotUpdateConfig::TryGetRemoteStartupCfg>("TryGetRemoteStartupCfg", "key")
      .Method<&HotUpdateConfig::GetChannelNumber>("GetChannelNumber")
      .Method<&HotUpdateConfig::GetRemoteVerstionURL>("GetRemoteVerstionURL")
      .Method<&HotUpdateConfig::InitRemoteVersionList>("InitRemoteVersionList")
      .Method<&HotUpdateConfig::GetDownloadPatchUrlDir>("GetDownloadPatchUrlDir", "index")
      .Method<&HotUpdateConfig::GetDownloadApkURL>("GetDownloadApkURL")
      .Method<&HotUpdateConfig::GetAnnouncementMaintainInfo>("GetAnnouncementMaintainInfo")
      .Function<&HotUpdateConfig::CompareVersion>("CompareVersion", "v1, v2")
      .Function<&HotUpdateConfig::GetSystemPath>("GetSystemPath")
      .Function<&HotUpdateConfig::GetFileSizeWithUrl>("GetFileSizeWithUrl", "url")
      .Function<&HotUpdateConfig::GetFileLength>("GetFileLength", "path");

  // Whether the last update was rolled back after a failed start, for the
  // scripts to report: RolledBack, RolledBackFrom (the refused version),
  // RolledBackTo (the version running instead).
  b.Class<HotUpdate::UpdateStaging>("HotUpdate.UpdateStaging")
      .StaticProperty<&HotUpdate::UpdateStaging::RolledBack>("RolledBack")
      .StaticProperty<&HotUpdate::UpdateStaging::RolledBackFrom>("RolledBackFrom")
      .StaticProperty<&HotUpdate::UpdateStaging::RolledBackTo>("RolledBackTo");

  // The three calls that take script functions use the adapters, which wrap them in std::function;
  // GetFileMD5 and DebugTest take none and are bound directly.
  b.Class<DownloadManager>("DownloadManager")
      .Base<Component>()
      .StaticProperty<&ManagerInstance>("Instance")
      .Property<&Loadings>("m_Loadings")
      .Field<&DownloadManager::_lastError>("_lastError")
      .Method<&DownloadFile>("DownloadFile", "url, savePath, totalCallback, progressCallback")
      .Method<&CustomUnzipFile>("CustomUnzipFile", "zipFilePath, unZipPath, callback")
      .Method<&DecompressInCo>("DecompressInCo", "path, saveDir, complete, progress")
      .Method<&DownloadManager::GetFileMD5>("GetFileMD5", "filePath")
      .Method<&DownloadManager::DebugTest>("DebugTest");
}

namespace {

// Every slot of the module, each time: ResetProcessState empties them.
void FillHotUpdateSlots() {
  // This must stay a reference: filling a copy would leave the shared slots empty.
  ServiceHooks& hooks = Services();
  hooks.loading_set_in_co = [](const std::string& text, float value) { GameUILoading::ShowLoading(text, value); };
  // The routine is handed back to the caller, which decides where it runs, so this slot does not
  // depend on GameUILoading::main being set at this point.
  hooks.loading_step_to_end = [] { return GameUILoading::StepToEnd(); };
  // A hot-fixed script wins over every other source of the loader.
  hooks.lua_hotfix_file = &HotUpdate::HotUpdateLua::Find;
  hooks.update_recover_at_start = [] { HotUpdate::UpdateStaging::RecoverAtStart(); };
  hooks.update_game_starting = [] { HotUpdate::UpdateStaging::GameStarting(); };
  hooks.update_game_started = [](bool initReturned) { HotUpdate::UpdateStaging::GameStarted(initReturned); };
}

// Component types and the Lua registrar are the program's, registered once.
void RegisterHotUpdateTypes() {
  auto& registry = ComponentRegistry::Instance();
  registry.Register<DownloadManager>("DownloadManager");
  registry.Register<GameUILoading>("GameUILoading")
      .Field("textLoadingProgress", &GameUILoading::textLoadingProgress)
      .Field("textLoadingTips", &GameUILoading::textLoadingTips)
      .Field("sliderLoadingProgress", &GameUILoading::sliderLoadingProgress)
      .Field("titleDomestic", &GameUILoading::titleDomestic)
      .Field("titleOversea", &GameUILoading::titleOversea)
      .Field("Tips", &GameUILoading::Tips);
  // btnList and textList are registered for the component but not offered to Lua; scripts reach
  // the buttons only through ShowBox.
  registry.Register<HotUpdateUIMessageBox>("HotUpdate.HotUpdateUIMessageBox")
      .Field("textTitle", &HotUpdateUIMessageBox::textTitle)
      .Field("textCotnent", &HotUpdateUIMessageBox::textCotnent)
      .Field("btnList", &HotUpdateUIMessageBox::btnList)
      .Field("textList", &HotUpdateUIMessageBox::textList);
  registry.Register<HotUpdateUIAnnouncement>("HotUpdate.HotUpdateUIAnnouncement")
      .Field("textContent", &HotUpdateUIAnnouncement::textContent);
  // Only the function's address is handed over here. The classes are bound when the registrar is
  // called with a binder.
  AddLuaRegistrar("hotupdate", &RegisterHotUpdateLua);
}

}  // namespace

// The slots come before the early return on purpose. After ResetProcessState has emptied them,
// calling this again restores them, while the static flag keeps the types from being registered a
// second time.
void InstallHotUpdateModule() {
  // libcurl and its TLS library are set up at boot, while one thread runs:
  // on the first request they would read their configuration files inside a
  // frame of the loading screen.
  WebRequest::Initialize();
  FillHotUpdateSlots();
  // This and the next call run on every install, so any one-time registration inside them needs a
  // guard of its own.
  InstallHotUpdateFlow();
  InstallHotUpdateDebug();
  // A plain bool without a lock is enough because installation belongs to the main thread.
  static bool registered = false;
  if (registered) return;
  // Set before the registration, so a nested call would not register twice; equally, a
  // registration that failed midway would not be repeated.
  registered = true;
  RegisterHotUpdateTypes();
}

}  // namespace corvid
