// The update controller's entry into the client: its component type for the
// scenes, its class for the scripts, and the launcher's slot that starts it.
#include "boot/launcher.h"
#include "boot/service_hooks.h"
#include "hotupdate/game_ui_loading.h"
#include "hotupdate/hot_update_proxy.h"
#include "hotupdate/hot_update_proxy_debug.h"
#include "hotupdate/hot_update_ui_announcement.h"
#include "hotupdate/hot_update_ui_message_box.h"
#include "hotupdate/hotupdate_module.h"
#include "platform/core/component_registry.h"
#include "platform/core/log.h"
#include "platform/lua/lua_class.h"
#include "platform/lua/lua_call.h"

namespace corvid {

namespace {

using HotUpdate::HotUpdateProxy;

// Looks the controller up on every read instead of keeping a pointer, so a script follows
// whichever controller is live at that moment.
HotUpdateProxy* Current() { return HotUpdateProxy::Current(); }
// `M` is a pointer to a Handle member, fixed at compile time, so one template serves all four
// handle properties. Scripts receive the raw pointer from Get(), not the handle.
template <auto M>
auto GetHandle(HotUpdateProxy& p) { return (p.*M).Get(); }
// `T` is spelled out wherever this is bound, because taking the address of a function template
// leaves nothing to deduce it from.
template <auto M, class T>
void SetHandle(HotUpdateProxy& p, T* v) { p.*M = v; }

// Default arguments are not part of a member function's type, so binding the method directly would
// lose the default of `desc2`. The optional restores it: a call with `desc` alone passes "".
void ShowLoadingTip(HotUpdateProxy& p, const std::string& desc, std::optional<std::string> desc2) {
  p.ShowLoadingTip(desc, desc2.value_or(""));
}
// An absent or invalid script function becomes an empty Action, which can be tested as false,
// rather than a callable that would fail when invoked. Otherwise the lambda holds its own
// LuaFunction, so the callback can run long after the script call that supplied it has returned.
HotUpdateProxy::Action Wrap(std::optional<LuaFunction> f) {
  if (!f || !f->Valid()) return nullptr;
  return [f = *f] { f.Call(); };
}
void ShowCommonMessageBox(HotUpdateProxy& p, const std::string& content, std::optional<LuaFunction> ok,
                          std::optional<LuaFunction> cancel) {
  p.ShowCommonMessageBox(content, Wrap(std::move(ok)), Wrap(std::move(cancel)));
}

// Null when the live controller is a plain HotUpdateProxy.
HotUpdateProxyDebug* CurrentDebug() { return HotUpdateProxyDebug::Current(); }
// There is no setter to match: the two root objects are bound read-only.
template <auto M>
auto DebugHandle(HotUpdateProxyDebug& p) { return (p.*M).Get(); }
std::optional<std::string> CurVersionFile() { return HotUpdateProxyDebug::GetCurVersion(); }
std::string DebugPatchDir() { return HotUpdateProxyDebug::m_debug_patch_dir; }

}  // namespace

// Members whose C++ signature suits scripts are bound directly; the handles, the optional text and
// the callbacks go through the adapters above.
void RegisterHotUpdateProxyLua(LuaBinder& b) {
  // The attempt's state is bound straight to the members with no check between.
  // `_downloadPatchList` and `_downloadNeedSizeList` are parallel, so a script that changes one
  // has to change the other to match.
  b.Class<HotUpdateProxy>("HotUpdate.HotUpdateProxy")
      .Base<Component>()
      .StaticProperty<&Current>("Current")
      .Property<&GetHandle<&HotUpdateProxy::uiLoading>, &SetHandle<&HotUpdateProxy::uiLoading, GameUILoading>>(
          "uiLoading")
      .Property<&GetHandle<&HotUpdateProxy::uiMessageBox>,
                &SetHandle<&HotUpdateProxy::uiMessageBox, HotUpdate::HotUpdateUIMessageBox>>("uiMessageBox")
      .Property<&GetHandle<&HotUpdateProxy::uiAnnouncement>,
                &SetHandle<&HotUpdateProxy::uiAnnouncement, HotUpdate::HotUpdateUIAnnouncement>>("uiAnnouncement")
      .Property<&GetHandle<&HotUpdateProxy::uiEnterBtn>, &SetHandle<&HotUpdateProxy::uiEnterBtn, SceneObject>>(
          "uiEnterBtn")
      .Field<&HotUpdateProxy::_downloadPatchList>("_downloadPatchList")
      .Field<&HotUpdateProxy::_downloadNeedSizeList>("_downloadNeedSizeList")
      .Field<&HotUpdateProxy::_curBackupIndex>("_curBackupIndex")
      .Field<&HotUpdateProxy::_totalDownloadSize>("_totalDownloadSize")
      .Field<&HotUpdateProxy::_isCanRetry>("_isCanRetry")
      .Method<&HotUpdateProxy::StartDoUpdate>("StartDoUpdate", "isRetry")
      .Method<&HotUpdateProxy::EnterMain>("EnterMain")
      .Method<&HotUpdateProxy::CloseGame>("CloseGame")
      .Method<&HotUpdateProxy::TestEnterGame>("TestEnterGame")
      .Method<&HotUpdateProxy::IsWifiEnv>("IsWifiEnv")
      .Method<&ShowLoadingTip>("ShowLoadingTip", "desc, desc2")
      .Method<&HotUpdateProxy::ShowLoadingProgress>("ShowLoadingProgress", "value")
      .Method<&HotUpdateProxy::ShowLoadingProgressText>("ShowLoadingProgressText", "desc")
      .Method<&HotUpdateProxy::ShowErrorInfo>("ShowErrorInfo", "desc")
      .Method<&ShowCommonMessageBox>("ShowCommonMessageBox", "content, okCallback, cancelCallback")
      .Method<&HotUpdateProxy::ShowDownloadApkMessageBox>("ShowDownloadApkMessageBox", "desc")
      .Method<&HotUpdateProxy::ShowAnnouncement>("ShowAnnouncement")
      .Method<&HotUpdateProxy::TryDeletePatchFile>("TryDeletePatchFile", "patchIndex")
      .Function<&HotUpdateProxy::IsNetworkError>("IsNetworkError", "errCode")
      .Function<&HotUpdateProxy::GetFileName>("GetFileName", "path");

  // The inherited operations come through the base class. `Current` is bound again here so that it
  // yields the debug type, or null, instead of the base type.
  b.Class<HotUpdateProxyDebug>("HotUpdateProxyDebug")
      .Base<HotUpdateProxy>()
      .StaticProperty<&CurrentDebug>("Current")
      .StaticProperty<&DebugPatchDir>("m_debug_patch_dir")
      .Property<&DebugHandle<&HotUpdateProxyDebug::DebugRoot>>("DebugRoot")
      .Property<&DebugHandle<&HotUpdateProxyDebug::UpdateRoot>>("UpdateRoot")
      .Field<&HotUpdateProxyDebug::m_updating>("m_updating")
      .Method<&HotUpdateProxyDebug::InitDebug>("InitDebug")
      .Method<&HotUpdateProxyDebug::SelectVersion>("SelectVersion", "v")
      .Function<&CurVersionFile>("GetCurVersion")
      .Function<&HotUpdateProxyDebug::CleanPersistent>("CleanPersistent");
}

// May be called repeatedly: the slot is assigned each time, while the component type is registered
// once per process.
void InstallHotUpdateFlow() {
  // The launcher's hand-over: the live controller runs the update; a scene
  // without one starts the game as a launcher without the slot would.
  Services().update_start_do_update = [](bool isRetry) {
    // The lookup happens when the slot runs, not when it is installed, so installing does not need
    // a controller to exist yet.
    if (HotUpdateProxy* proxy = HotUpdateProxy::Current()) {
      proxy->StartDoUpdate(isRetry);
      return;
    }
    Log::Error(Launcher::kNoUpdateController);
    if (Launcher::Instance) Launcher::Instance->StartGame();
  };
  // The flag is tested after the slot assignment on purpose of order: returning earlier would
  // leave a repeated call without effect on the slot.
  static bool registered = false;
  if (registered) return;
  registered = true;
  // Lists just the handles that the scene sets; the attempt's state starts from the member
  // initializers.
  ComponentRegistry::Instance()
      .Register<HotUpdateProxy>("HotUpdate.HotUpdateProxy")
      .Field("uiLoading", &HotUpdateProxy::uiLoading)
      .Field("uiMessageBox", &HotUpdateProxy::uiMessageBox)
      .Field("uiAnnouncement", &HotUpdateProxy::uiAnnouncement)
      .Field("uiEnterBtn", &HotUpdateProxy::uiEnterBtn);
}

}  // namespace corvid
