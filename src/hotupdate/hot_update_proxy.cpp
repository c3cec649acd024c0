#include "hotupdate/hot_update_proxy.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "boot/client_util.h"
#include "boot/custom_log.h"
#include "boot/service_hooks.h"
#include "hotupdate/game_ui_loading.h"
#include "hotupdate/hot_update_config.h"
#include "hotupdate/hot_update_util.h"
#include "hotupdate/signed_content.h"
#include "hotupdate/update_staging.h"
#include "hotupdate/http_download.h"
#include "platform/app/application.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"

namespace corvid::HotUpdate {

namespace fs = std::filesystem;

namespace {

HotUpdateProxy* g_current = nullptr;

void Hotfix(std::string_view text) { CustomLog::LogTag(TagLog::Hotfix, text); }

std::string Format(const char* pattern, auto... args) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, pattern, args...);
  return buffer;
}

// "{0}" .. "{n}" of a translated text, so that a translation may move them.
std::string Fill(const std::string& text, std::initializer_list<std::string> values) {
  std::string out;
  out.reserve(text.size() + 32);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{' && i + 2 < text.size() && text[i + 2] == '}' && text[i + 1] >= '0' &&
        static_cast<size_t>(text[i + 1] - '0') < values.size()) {
      out += *(values.begin() + (text[i + 1] - '0'));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

HotUpdateProxy* HotUpdateProxy::Current() { return g_current; }

void HotUpdateProxy::Awake() { g_current = this; }

void HotUpdateProxy::Start() {
  // The development button that enters the game is for builds that are not
  // release builds, and every build of this client counts as one.
  if (!ClientUtil::IsReleaseVersion() && uiEnterBtn) uiEnterBtn->SetActive(true);
}

void HotUpdateProxy::OnDestroy() {
  if (g_current == this) g_current = nullptr;
}

void HotUpdateProxy::DebugLog(const std::string& text) { Log::Info("【热更新】: " + text); }

std::string HotUpdateProxy::GetFileName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// --- Screen operations ---

void HotUpdateProxy::ShowLoadingTip(const std::string& desc, const std::string& desc2) {
  Log::Info("【提示】" + desc);
  SetLoadingTexts(desc, desc2);
}

void HotUpdateProxy::ShowLoadingProgress(float value) {
  Log::Info(Format("【刷新进度】 %g", static_cast<double>(value)));
  SetLoadingBar(value);
}

void HotUpdateProxy::ShowLoadingProgressText(const std::string& desc) { SetLoadingProgressText(desc); }

// The controller's own loading screen, else the latest one; without any, the
// boot status line (the texts are translated already).
namespace {
GameUILoading* LoadingScreen(const Handle<GameUILoading>& own) {
  if (GameUILoading* screen = own.Get()) return screen;
  return GameUILoading::main.Get();
}
}  // namespace

void HotUpdateProxy::SetLoadingTexts(const std::string& tip, const std::string& progressText) {
  tip_ = tip;
  if (GameUILoading* screen = LoadingScreen(uiLoading)) {
    screen->SetTextTips(tip);
    screen->SetTextProgress(progressText);
    return;
  }
  SetLoadingProgress(progressText.empty() ? tip_ : tip_ + " " + progressText, bar_);
}

void HotUpdateProxy::SetLoadingProgressText(const std::string& progressText) {
  if (GameUILoading* screen = LoadingScreen(uiLoading)) {
    screen->SetTextProgress(progressText);
    return;
  }
  SetLoadingProgress(progressText.empty() ? tip_ : tip_ + " " + progressText, bar_);
}

void HotUpdateProxy::SetLoadingBar(float value) {
  bar_ = value;
  if (GameUILoading* screen = LoadingScreen(uiLoading)) {
    screen->SetSliderProgress(value);
    return;
  }
  SetLoadingProgress(tip_, bar_);
}

// --- Patch download, verification and install ---

std::string HotUpdateProxy::PatchDirUrl() const {
  return HotUpdateConfig::Instance().GetDownloadPatchUrlDir(_curBackupIndex) + "/" +
         HotUpdateConfig::GetSystemPath();
}
std::string HotUpdateProxy::PatchZipUrl(int i) const { return PatchDirUrl() + "/" + _downloadPatchList.at(i) + ".zip"; }
std::string HotUpdateProxy::PatchMd5Url(int i) const { return PatchDirUrl() + "/" + _downloadPatchList.at(i) + ".txt"; }
std::string HotUpdateProxy::PatchSavePath(int i) const { return PatchFolder(i) + ".zip"; }
std::string HotUpdateProxy::PatchFolder(int i) const {
  return Application::PersistentDataPath() + "/" + _downloadPatchList.at(i);
}

void HotUpdateProxy::TryDeletePatchFile(int patchIndex) {
  if (patchIndex < 0 || patchIndex >= static_cast<int>(_downloadPatchList.size())) return;
  std::error_code ec;
  const std::string zip = PatchSavePath(patchIndex);
  if (fs::exists(zip, ec)) fs::remove(zip, ec);
  const std::string folder = PatchFolder(patchIndex);
  if (fs::exists(folder, ec)) fs::remove_all(folder, ec);
}

Routine HotUpdateProxy::DoDownloadPatch(StageCallback callback) {
  DebugLog("DoDownloadPatch 开始下载Patch包");
  Hotfix("DoDownloadPatch 开始下载Patch包");
  ShowLoadingTip(TranslatePreText("更新过程中如遇卡顿，可重启尝试！"));
  const int n = static_cast<int>(_downloadPatchList.size());
  for (int i = 0; i < n; ++i) {
    const std::string patchPath = PatchZipUrl(i);
    const std::string savePath = PatchSavePath(i);
    const std::string md5Path = PatchMd5Url(i);
    Hotfix("DoDownloadPatch() patchPath = " + patchPath);
    Hotfix("DoDownloadPatch() savePath = " + savePath);
    Hotfix("DoDownloadPatch() md5Path = " + md5Path);
    ShowLoadingTip(Fill(TranslatePreText("下载补丁包 [{0}/{1}]:{2}"),
                        {std::to_string(i), std::to_string(n), GetFileName(patchPath)}));
    bool ok = false;
    int code = 0;
    // The MD5 file comes from the same place as the archive; with update
    // keys the release metadata says what the archive must be, and a
    // refusal is handled like a checksum mismatch.
    std::function<void(bool, int)> onDone = [&](bool success, int errorCode) {
      ok = success;
      code = errorCode;
    };
    std::function<void(float)> onProgress = [this](float p) { ShowLoadingProgress(p); };
    co_await HotUpdateUtil::DownloadSingleFile(patchPath, savePath, md5Path, std::move(onDone), std::move(onProgress));
    if (!ok) {
      _isCanRetry = true;
      // A network error leaves the partial archive for the next attempt to resume.
      if (!IsNetworkError(code)) TryDeletePatchFile(i);
      if (callback) callback(false, "errCode:[" + std::to_string(code) + "]");
      co_return;
    }
    Hotfix("下载补丁包完成 [" + std::to_string(i) + "]：" + patchPath);
  }
  if (callback) callback(true, "errCode:[0]");
}

namespace {
// The older (or newer) version of "patch_fw_A_B".
std::string ChainVersion(const std::string& patchName, bool newer) {
  const std::string prefix = "patch_fw_";
  const std::string pair = patchName.rfind(prefix, 0) == 0 ? patchName.substr(prefix.size()) : patchName;
  const size_t mark = pair.find('_');
  if (mark == std::string::npos) return pair;
  return newer ? pair.substr(mark + 1) : pair.substr(0, mark);
}
}  // namespace

Routine HotUpdateProxy::DoUnzipPatch(StageCallback callback) {
  Hotfix("DoDownloadPatch 开始解压Patch包");
  DebugLog("DoDownloadPatch 开始解压Patch包");
  const int n = static_cast<int>(_downloadPatchList.size());
  const std::string persistent = Application::PersistentDataPath();
  for (int i = 0; i < n; ++i) {
    const std::string zipPath = PatchSavePath(i);
    Hotfix("DoUnzipPatch zipPath = " + zipPath);
    ShowLoadingTip(Fill(TranslatePreText("解压补丁包:[{0}/{1}]:{2}"),
                        {std::to_string(i), std::to_string(n), GetFileName(zipPath)}));
    const float base = static_cast<float>(i) / static_cast<float>(n);
    ShowLoadingProgress(base);
    // What this archive replaces is kept first, so that a start that fails
    // afterwards can go back; without that copy it is not extracted.
    std::string staging_error;
    if (!UpdateStaging::Stage({zipPath}, ChainVersion(_downloadPatchList.front(), false),
                              ChainVersion(_downloadPatchList.back(), true), &staging_error)) {
      TryDeletePatchFile(i);
      if (callback) callback(false, "");
      co_return;
    }
    bool ok = false;
    // What the archive may unpack to, when the release metadata says.
    const auto entry = SignedContent::Expect(PatchZipUrl(i));
    const uint64_t bound = entry && entry->unpacked ? std::max<uint64_t>(*entry->unpacked, 1) : 0;
    if (SignedContent::Required() && bound == 0) {
      Log::Error(std::string(SignedContent::kFailurePrefix) + GetFileName(zipPath) +
                 " (the release metadata gives no unpacked size)");
      TryDeletePatchFile(i);
      if (callback) callback(false, "");
      co_return;
    }
    std::function<void(bool)> onDone = [&](bool result) { ok = result; };
    std::function<void(float)> onProgress = [this, base, n](float p) {
      ShowLoadingProgress(p / static_cast<float>(n) + base);
    };
    co_await HotUpdateUtil::DecompressInCo(zipPath, persistent, std::move(onDone), std::move(onProgress), nullptr,
                                           bound);
    if (!ok) {
      TryDeletePatchFile(i);
      if (callback) callback(false, "");
      co_return;
    }
    Hotfix("解压补丁包完成 [" + std::to_string(i) + "]：" + zipPath);
  }
  if (callback) callback(true, "");
}

}  // namespace corvid::HotUpdate
