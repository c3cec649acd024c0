/*
 * Installs a development patch package picked from a list, replacing everything in the persistent
 * folder. DoInit downloads the labels and InitWindow puts them in the dropdown; a click on the
 * select button, or a preset `AutoSelectLabel`, then leads through SelectVersion to
 * DoSelectVersion, which wipes the folder, downloads, verifies and extracts. The dropdown and the
 * select button stay hidden until InitDebug has obtained a list. `m_updating` keeps two installs
 * from overlapping. The launcher drives this through the service slots set at the end.
 */
#include "hotupdate/hot_update_proxy_debug.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "boot/service_hooks.h"
#include "hotupdate/game_ui_loading.h"
#include "hotupdate/hot_update_ui_announcement.h"
#include "hotupdate/hot_update_ui_message_box.h"
#include "hotupdate/hot_update_util.h"
#include "hotupdate/http_download.h"
#include "platform/app/application.h"
#include "platform/core/component_registry.h"
#include "platform/core/file_util.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/ui/button.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/text.h"

namespace corvid {

namespace fs = std::filesystem;

// Base address of the label list, the archives and their checksum texts. Each use appends "/"
// itself, so the value carries no trailing slash.
std::string HotUpdateProxyDebug::m_debug_patch_dir;
// Empty means that nothing is selected automatically. DoInit empties it on use, so one preset
// leads to at most one install.
std::string HotUpdateProxyDebug::AutoSelectLabel;
// Written by DoInit when the label list cannot be had or does not contain the preset label.
std::string HotUpdateProxyDebug::AutoSelectFailure;

namespace {

std::string T(const std::string& key) { return TranslatePreText(key); }

void Show(const Handle<SceneObject>& object, bool active) {
  if (object) object->SetActive(active);
}
// Switches the whole scene object that carries the component, not the component alone; a handle
// left unset is skipped.
template <class C>
void ShowOwner(const Handle<C>& component, bool active) {
  if (component) component->GetSceneObject()->SetActive(active);
}

void SetCurVersionText(const Handle<Text>& text, const std::string& value) {
  if (text) text->SetText(value);
}

// Labels one a line; line ends of either kind, blanks around and empty lines dropped.
std::vector<std::string> Labels(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // getline splits at "\n" only, so the "\r" of a Windows line end is still in the line and is
    // treated as a blank here.
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) continue;
    // For "  1.2\r", `first` is 2 and the last non-blank is at 4, so 3 characters are kept: "1.2".
    // A non-blank is known to exist here, so the second search cannot fail.
    out.push_back(line.substr(first, line.find_last_not_of(" \t\r") - first + 1));
  }
  return out;
}

}  // namespace

// The cast gives null both when no controller is live and when the live one is not the debug kind.
HotUpdateProxyDebug* HotUpdateProxyDebug::Current() {
  return dynamic_cast<HotUpdateProxyDebug*>(HotUpdate::HotUpdateProxy::Current());
}

void HotUpdateProxyDebug::Awake() {
  HotUpdateProxy::Awake();
  // Goes straight to the main scene without any update step.
  if (ForceEnterBtn) ForceEnterBtn->onClick.AddListener([] { Application::LoadScene("main"); });
  ShowOwner(versionDropDown, false);
  ShowOwner(selectBtn, false);
  // With a missing or empty version file the text set in the scene stays.
  if (const auto version = GetCurVersion(); version && !version->empty()) SetCurVersionText(curVersion, *version);
}

std::optional<std::string> HotUpdateProxyDebug::GetCurVersion() {
  return ReadWholeFile(Application::PersistentDataPath() + "/" + m_curversion_file);
}

void HotUpdateProxyDebug::InitDebug() { StartRoutine(DoInit()); }

Routine HotUpdateProxyDebug::DoInit() {
  const std::string local = Application::PersistentDataPath() + "/android_version.sh";
  std::error_code ec;
  // Drops the list of an earlier run, so that what is read below comes from this download. With
  // the error code overload a missing file does not throw.
  fs::remove(local, ec);
  HttpDownLoad download;
  bool ok = false;
  int code = 0;
  // The callbacks write to locals by reference; this works because the suspended routine keeps
  // them alive until the download ends.
  co_await download.Start(
      m_debug_patch_dir + "/android_version.sh", local,
      [&](bool success, int errorCode) {
        ok = success;
        code = errorCode;
      },
      [this](float p) { ShowLoadingProgress(p); });
  // A failed download and a list of nothing but blank lines both give no labels and end the same
  // way.
  const std::vector<std::string> labels = ok ? Labels(ReadWholeFile(local).value_or("")) : std::vector<std::string>{};
  if (labels.empty()) {
    Log::Error("开发包补丁版本文件未找到,errorCode=" + std::to_string(code));
    if (!AutoSelectLabel.empty())
      AutoSelectFailure = "--select " + std::exchange(AutoSelectLabel, std::string()) + ": no label list at " +
                          m_debug_patch_dir + "/android_version.sh (errorCode=" + std::to_string(code) + ")";
    co_return;
  }
  InitWindow(labels, [this](const std::string& v) { SelectVersion(v); });
  if (AutoSelectLabel.empty()) co_return;
  // Taken and cleared in one step, so a later InitDebug does not install the same label again.
  const std::string wanted = std::exchange(AutoSelectLabel, std::string());
  const auto at = std::find(labels.begin(), labels.end(), wanted);
  if (at == labels.end()) {
    Log::Error("开发包补丁版本 " + wanted + " 不在列表中");
    std::string listed;
    for (const auto& label : labels) {
      if (!listed.empty()) listed += ", ";
      listed += label;
    }
    AutoSelectFailure = "--select " + wanted + ": not among the labels at " + m_debug_patch_dir +
                        "/android_version.sh (" + listed + ")";
    co_return;
  }
  // This only brings the display into line; the options were added in label order, so the index
  // fits. The install below gets the label itself and works without a dropdown.
  if (versionDropDown) versionDropDown->SetValue(static_cast<int>(at - labels.begin()));
  SelectVersion(wanted);
}

void HotUpdateProxyDebug::InitWindow(const std::vector<std::string>& vs,
                                     std::function<void(const std::string&)> callback) {
  // A second list replaces the first instead of doubling the options and the handlers.
  if (versionDropDown) {
    versionDropDown->ClearOptions();
    versionDropDown->AddOptions(vs);
  }
  if (selectBtn) {
    selectBtn->onClick.RemoveAllListeners();
    // The caption is read at the click, so the handler follows the current choice rather than the
    // one at setup.
    selectBtn->onClick.AddListener([this, callback = std::move(callback)] {
      if (versionDropDown && callback) callback(versionDropDown->captionText());
    });
  }
  if (deleteBtn) {
    deleteBtn->onClick.RemoveAllListeners();
    deleteBtn->onClick.AddListener([] { CleanPersistent(); });
  }
  ShowOwner(versionDropDown, true);
  ShowOwner(selectBtn, true);
}

// Label "1.2" becomes "android_1.2", the common stem of the archive "android_1.2.zip" and the
// checksum text "android_1.2.txt".
void HotUpdateProxyDebug::SelectVersion(const std::string& v) { StartRoutine(DoSelectVersion("android_" + v)); }

// Removes the folder itself along with its contents. A folder that does not exist is no error, and
// an empty path is never passed to the removal.
void HotUpdateProxyDebug::CleanPersistent() {
  const std::string persistent = Application::PersistentDataPath();
  std::error_code ec;
  if (!persistent.empty() && fs::exists(persistent, ec)) fs::remove_all(persistent, ec);
  if (ec) Log::Error("CleanPersistent " + persistent + ": " + ec.message());
}

// `v` is taken by value because SelectVersion passes a temporary, which a reference would outlive
// once the routine suspends.
Routine HotUpdateProxyDebug::DoSelectVersion(std::string v) {
  if (m_updating) co_return;
  // Set before the first suspension, so on the main thread no second selection can slip in between
  // the test and this line.
  m_updating = true;
  // Has to precede the download, since the archive is saved inside this folder. It also means that
  // a failed attempt leaves no earlier version installed.
  CleanPersistent();
  const std::string zip = Application::PersistentDataPath() + "/" + v + ".zip";
  bool ok = false;
  int code = 0;
  co_await HotUpdate::HotUpdateUtil::DownloadSingleFile(
      m_debug_patch_dir + "/" + v + ".zip", zip, m_debug_patch_dir + "/" + v + ".txt",
      [&](bool success, int errorCode) {
        ok = success;
        code = errorCode;
      },
      [this](float p) {
        ShowLoadingProgress(p);
        // The cast truncates: 0.456 shows as "45%", and "100%" appears only once `p` reaches 1.
        ShowLoadingTip(T("下载补丁包"), std::to_string(static_cast<int>(p * 100)) + "%");
      });
  if (!ok) {
    const std::string text = T("补丁包未找到");
    SetCurVersionText(curVersion, text);
    Log::Error(text + "，errorCode=" + std::to_string(code));
  } else {
    bool extracted = false;
    // `extracted` is read right after the call, so this relies on the callback having run before
    // DecompressFile returns.
    HotUpdate::HotUpdateUtil::DecompressFile(zip, [&](bool e, bool) { extracted = e; });
    if (extracted) {
      std::error_code ec;
      fs::remove(zip, ec);
      // The folder was wiped beforehand, so the version shown comes from the package just
      // extracted; without a version file the text becomes empty.
      SetCurVersionText(curVersion, GetCurVersion().value_or(""));
      Log::Info("补丁包安装完成：" + v);
    } else {
      const std::string text = T("补丁包安装失败");
      SetCurVersionText(curVersion, text);
      Log::Error(text);
    }
  }
  // Both outcomes have to come through here: an early co_return added above would leave the flag
  // set and make every later selection end at once.
  m_updating = false;
}

// Each slot looks up the controller when called and does nothing unless it is the debug kind.
void InstallHotUpdateDebug() {
  auto& s = Services();
  s.update_set_root_active = [](bool active) {
    if (auto* debug = HotUpdateProxyDebug::Current()) Show(debug->UpdateRoot, active);
  };
  s.update_set_debug_root_active = [](bool active) {
    if (auto* debug = HotUpdateProxyDebug::Current()) Show(debug->DebugRoot, active);
  };
  s.update_init_debug = [] {
    if (auto* debug = HotUpdateProxyDebug::Current()) debug->InitDebug();
  };
  static bool registered = false;
  if (registered) return;
  registered = true;
  // A pointer to an inherited member has the base class in its type, so the four base handles are
  // cast to members of the registered class; its own members need no cast.
  ComponentRegistry::Instance()
      .Register<HotUpdateProxyDebug>("HotUpdateProxyDebug")
      .Field("uiLoading", static_cast<Handle<GameUILoading> HotUpdateProxyDebug::*>(&HotUpdateProxyDebug::uiLoading))
      .Field("uiMessageBox", static_cast<Handle<HotUpdate::HotUpdateUIMessageBox> HotUpdateProxyDebug::*>(&HotUpdateProxyDebug::uiMessageBox))
      .Field("uiAnnouncement", static_cast<Handle<HotUpdate::HotUpdateUIAnnouncement> HotUpdateProxyDebug::*>(&HotUpdateProxyDebug::uiAnnouncement))
      .Field("uiEnterBtn", static_cast<Handle<SceneObject> HotUpdateProxyDebug::*>(&HotUpdateProxyDebug::uiEnterBtn))
      .Field("DebugRoot", &HotUpdateProxyDebug::DebugRoot)
      .Field("UpdateRoot", &HotUpdateProxyDebug::UpdateRoot)
      .Field("selectBtn", &HotUpdateProxyDebug::selectBtn)
      .Field("deleteBtn", &HotUpdateProxyDebug::deleteBtn)
      .Field("ForceEnterBtn", &HotUpdateProxyDebug::ForceEnterBtn)
      .Field("curVersion", &HotUpdateProxyDebug::curVersion)
      .Field("versionDropDown", &HotUpdateProxyDebug::versionDropDown);
}

}  // namespace corvid
