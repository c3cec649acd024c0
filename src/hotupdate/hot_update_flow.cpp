// HotUpdateProxy: the update flow, one routine per attempt (the download,
// verification and extraction stages it calls live in hot_update_proxy.cpp).
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "boot/client_util.h"
#include "boot/custom_log.h"
#include "boot/exception_text.h"
#include "boot/launcher.h"
#include "boot/service_hooks.h"
#include "boot/startup_error.h"
#include "hotupdate/hot_update_config.h"
#include "hotupdate/hot_update_lua.h"
#include "hotupdate/hot_update_proxy.h"
#include "hotupdate/hot_update_ui_announcement.h"
#include "hotupdate/hot_update_ui_message_box.h"
#include "hotupdate/release_policy.h"
#include "hotupdate/release_trust.h"
#include "hotupdate/signed_content.h"
#include "hotupdate/update_fetch.h"
#include "hotupdate/update_reports.h"
#include "hotupdate/update_staging.h"
#include "platform/app/application.h"
#include "platform/core/file_util.h"
#include "platform/data/error.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/io/preferences.h"

namespace corvid::HotUpdate {

namespace fs = std::filesystem;

namespace {

void Hotfix(std::string_view text) { CustomLog::LogTag(TagLog::Hotfix, text); }
// The Chinese text itself is the lookup key, so rewording a literal passed here also changes which
// translation is looked up.
std::string T(const std::string& key) { return TranslatePreText(key); }
const char* Bool(bool b) { return b ? "True" : "False"; }

// The newline goes in front of each line once the output has text, so "1.0.0" and "1.0.1" give two
// lines with no newline at the end.
std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += (out.empty() ? "" : "\n") + l;
  return out;
}

// Replaces the first `pattern` of a translated text with `value`.
std::string Put(std::string text, std::string_view pattern, const std::string& value) {
  // A translation without the placeholder comes back unchanged, so the message then simply lacks
  // the value.
  if (const size_t at = text.find(pattern); at != std::string::npos) text.replace(at, pattern.size(), value);
  return text;
}

// Without a precision, to_chars writes the fewest digits that read back as the same double. No
// double needs 32 characters that way, so the result's error code is not examined.
std::string Shortest(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// About 1/1048576. It is slightly rounded, so 2097152 bytes give just under 2, which "%.2f" still
// prints as 2.00. Only displayed sizes use it; the threshold test compares whole bytes.
constexpr double kBytesToMiB = 9.536743e-7;

}  // namespace

// Returns without waiting for the attempt. With isRetry true the attempt skips the configuration
// and version checks and works with the configuration loaded earlier.
void HotUpdateProxy::StartDoUpdate(bool isRetry) {
  Hotfix(std::string("HotUpdateProxy StartDoUpdate isRetry = ") + Bool(isRetry));
  StartRoutine(DoUpdate(isRetry));
}

namespace {
// The signature error when the step failed for a refused signature.
std::string SignedOr(std::string text) {
  // Call it only right after a failed step: it reads the failure kept in the shared configuration,
  // which DoUpdate clears at the start of each attempt. Without that clearing, an old refusal
  // would replace the text of an unrelated error.
  std::string refused = SignedContent::FailureText();
  return refused.empty() ? text : refused;
}
}  // namespace

// Runs the checks in order, each depending on what the one before it loaded. A step that fails has
// already told the player, so the routine just ends; trying again means a new routine started from
// the box's button.
Routine HotUpdateProxy::DoUpdate(bool isRetry) {
  HotUpdateConfig::Instance().LastSignatureFailure.clear();
  bool ok = false;
  if (!isRetry) {
    // A rollback is taken and reported on a first attempt only, so a retry does not ask for it
    // again.
    if (const auto back = UpdateStaging::TakeRollBack())
      UpdateReports::Instance().Record({"rolled_back", back->first, back->second});
    co_await CheckConfig(&ok);
    if (!ok || !CheckVersion()) co_return;
  }
  co_await CheckNetwork(&ok);
  if (!ok) co_return;

  // Every call awaited below gets named locals, moved in: g++ 12 destroys the
  // temporaries of a co_await expression twice (see routine.h).
  bool ready = false;
  // The callback may refer to this frame's locals because the frame stays suspended until
  // DoReadyInfo ends, and DoReadyInfo calls it before ending.
  std::function<void(bool)> onReady = [&](bool r) { ready = r; };
  co_await DoReadyInfo(std::move(onReady));
  if (!ready) co_return;  // DoReadyInfo has shown its box

  // Empty has several causes: the newest version is installed, the release policy keeps the
  // installed one, or the target is a version to skip. All of them go on to start the game.
  if (_downloadPatchList.empty()) {
    DebugLog("最新版本，不需要更新");
    DoSuccess();
    co_return;
  }
  co_await ConfirmDownloadSize(&ok);
  if (!ok) co_return;
  co_await DownloadAndInstall();
}

// Leaves ok false on each early end, so the caller needs no other sign of failure. An expired
// release gets its own box, whose button starts the installed game instead of another attempt.
Routine HotUpdateProxy::CheckConfig(bool* ok) {
  auto& cfg = HotUpdateConfig::Instance();
  *ok = false;
  DebugLog("DoCheckConfig 检查配置");
  if (!cfg.IsInit) {
    ShowErrorInfo(T("配置初始化失败！"));
    co_return;
  }
  // With update keys, the signed release comes before anything it lists.
  if (SignedContent::Required()) {
    cfg.ReleaseExpiredName.clear();
    // Starts as Refused, so only an explicit Trusted from the callback lets the check go on.
    auto outcome = ReleaseTrust::Outcome::Refused;
    std::function<void(ReleaseTrust::Outcome)> onTrust = [&](ReleaseTrust::Outcome o) { outcome = o; };
    co_await ReleaseTrust::LoadInCo(std::move(onTrust));
    if (outcome == ReleaseTrust::Outcome::Expired) {
      ShowExpiredInfo(cfg.ReleaseExpiredName);
      co_return;
    }
    if (outcome != ReleaseTrust::Outcome::Trusted) {
      ShowErrorInfo(SignedOr(T("远端配置初始化失败！")));
      co_return;
    }
  }
  bool loaded = false;
  std::function<void(bool)> onLoaded = [&](bool r) { loaded = r; };
  co_await cfg.InitRemoteCfgInCo(std::move(onLoaded));
  if (!loaded) {
    ShowErrorInfo(SignedOr(T("远端配置初始化失败！")));
    co_return;
  }
  *ok = true;
}

// Returns false only when the two versions cannot be compared. Otherwise it returns true, after
// removing downloaded content that the installed package has caught up with or overtaken.
bool HotUpdateProxy::CheckVersion() {
  auto& cfg = HotUpdateConfig::Instance();
  DebugLog("DoCheckVersion 检查版本");
  const std::string persistent = cfg.LastPersistentVersion();
  int order = 0;
  try {
    order = HotUpdateConfig::CompareVersion(cfg.LastStreamingVersion(), persistent);
  } catch (const std::exception& e) {
    // Versions of two formats cannot be compared; the attempt ends with the
    // error's own text (it names both versions).
    ShowErrorInfo(e.what());
    return false;
  }
  // For example, package 1.2.0 over downloaded 1.1.5 gives order 1 and the clean-up below runs;
  // package 1.1.0 gives -1 and the download is kept. Equal versions give 0 and are cleaned up too.
  // The empty version means there is no downloaded version to compare with.
  if (order < 0 || persistent == cfg.EMPTY_VERSION) return true;
  // A package at least as new as the downloaded content was installed
  // over it: what was downloaded is older than what the package carries.
  const std::string root = Application::PersistentDataPath();
  // The error_code overloads report through ec instead of throwing, so one file that cannot be
  // tested or removed does not keep the loops from trying the rest.
  std::error_code ec;
  for (const std::string& file : {cfg.ApkSavePath(), root + "/version.txt", root + "/assets_manifest.json",
                                  root + "/downloaded_modules.json"}) {
    if (!fs::is_regular_file(file, ec)) continue;
    DebugLog("尝试删除文件：" + file);
    fs::remove(file, ec);
  }
  for (const char* dir : {"Bundle", "Lua64", "Lua32", "Streaming"}) {
    const std::string path = root + "/" + dir;
    if (!fs::is_directory(path, ec)) continue;
    DebugLog("尝试删除目录：" + path);
    fs::remove_all(path, ec);
  }
  return true;
}

// Asks only for the headers of the version file, to find out early whether the server can be
// reached. The list itself is fetched later by DoReadyInfo.
Routine HotUpdateProxy::CheckNetwork(bool* ok) {
  auto& cfg = HotUpdateConfig::Instance();
  *ok = false;
  DebugLog("DoCheckNetwork 检查网络");
  const std::string versionUrl = cfg.GetRemoteVerstionURL();
  if (versionUrl.empty()) {
    ShowErrorInfo(T("读取远端版本URL失败，请检查网络"));
    co_return;
  }
  auto head = WebRequest::SendAsync(UpdateFetch::Options(versionUrl, 0, 5, WebMethod::Head));
  co_await head;
  if (!head->Response().Ok()) {
    Log::Warning(versionUrl + " doesn't exist: " + UpdateFetch::Describe(head->Response()));
    ShowErrorInfo(T("尝试读取版本文件失败！找不到配置：") + versionUrl);
    co_return;
  }
  *ok = true;
}

// Asks the player only when the total is above the limit for the current kind of network; a total
// equal to the limit downloads without a question. It needs the total that GetDownloadFileInfoInCo
// has summed.
Routine HotUpdateProxy::ConfirmDownloadSize(bool* ok) {
  auto& cfg = HotUpdateConfig::Instance();
  *ok = true;
  const bool wifi = IsWifiEnv();
  const int64_t threshold = wifi ? cfg.WIFI_AUTO_DOWNLOAD_SIZE : cfg.NOWIFI_AUTO_DOWNLOAD_SIZE;
  const double mib = static_cast<double>(_totalDownloadSize) * kBytesToMiB;
  DebugLog("需要下载大小：" + Shortest(mib) + " MB大小的资源   IsWifiEnv:" + Bool(wifi));
  if (_totalDownloadSize <= threshold) co_return;
  char size[32];
  std::snprintf(size, sizeof size, "%.2f", mib);
  // Shared with the button's closure, because CloseGame stops all routines and the box can outlive
  // this frame. If the routine does resume after a cancel, the flag still turns ok to false.
  auto cancelled = std::make_shared<bool>(false);
  std::string question = Put(T("需要下载大小： {0:#0.00} MB大小的资源"), "{0:#0.00}", size);
  Action onCancel = [this, cancelled] {
    *cancelled = true;
    CloseGame();
  };
  co_await ShowWaitingCommonMessageBox(std::move(question), nullptr, std::move(onCancel));
  *ok = !*cancelled;
}

// Needs a non-empty patch list, which DoUpdate checks: the first fetch is created without a test,
// and a non-empty list also means the remote list has a last version. Patches are applied strictly
// in order, with one fetch running ahead, and the version file is written only after the last of
// them.
Routine HotUpdateProxy::DownloadAndInstall() {
  auto& cfg = HotUpdateConfig::Instance();
  updateStarted_ = std::chrono::steady_clock::now();
  _fetchedBytes = 0;
  const std::string from = cfg.CurVersion();
  UpdateReports::Instance().Record({"started", cfg.RemoteVersionArr.back(), from});
  DebugLog("DoDownloadPatch 开始下载Patch包");
  Hotfix("DoDownloadPatch 开始下载Patch包");
  ShowLoadingTip(T("更新过程中如遇卡顿，可重启尝试！"));
  const int n = static_cast<int>(_downloadPatchList.size());
  // Each record is shared with the routine that fills it, so a fetch running alongside does not
  // depend on this frame's lifetime.
  std::vector<std::shared_ptr<StepFetch>> fetches(static_cast<size_t>(n));
  fetches[0] = std::make_shared<StepFetch>();
  co_await FetchStep(0, fetches[0], true);
  // On entering step i, the steps before it are applied and fetches[i] exists: step 0 was awaited
  // above, and each later one was started by the step before it.
  for (int i = 0; i < n; ++i) {
    auto fetched = fetches[static_cast<size_t>(i)];
    if (!fetched->done) {  // a wait lasts a frame at least: none when the bytes are here
      WaitUntil arrived{[fetched] { return fetched->done; }};
      co_await arrived;
    }
    if (!fetched->ok) {
      // At step 0 nothing has been applied yet, so there is nothing to undo.
      if (i > 0) UpdateStaging::UndoUnrecorded();
      ReportFailure("download", fetched->code);
      ++_curBackupIndex;  // the next attempt asks the next patch base address
      ShowErrorInfo(SignedOr(T("下载补丁包失败：") + "errCode:[" + std::to_string(fetched->code) + "]"));
      co_return;
    }
    // The next archive downloads while this one is verified and applied.
    if (i + 1 < n) {
      fetches[static_cast<size_t>(i + 1)] = std::make_shared<StepFetch>();
      StartRoutine(FetchStep(i + 1, fetches[static_cast<size_t>(i + 1)], true));
    }
    bool applied = false;
    co_await ApplyStep(i, fetched, &applied);
    if (!applied) {
      // The next download finishes first, so that a retry never meets it writing.
      if (i + 1 < n) {
        auto next = fetches[static_cast<size_t>(i + 1)];
        if (!next->done) {
          WaitUntil settled{[next] { return next->done; }};
          co_await settled;
        }
      }
      UpdateStaging::UndoUnrecorded();
      // A step can also fail in ApplyStep with a non-zero code. That counts as a download failure:
      // it moves on to the next patch address, while a zero code reports a failed apply and keeps
      // the address.
      ReportFailure(fetched->code != 0 ? "download" : "apply", fetched->code);
      if (fetched->code != 0) {
        ++_curBackupIndex;
        ShowErrorInfo(SignedOr(T("下载补丁包失败：") + "errCode:[" + std::to_string(fetched->code) + "]"));
      } else {
        ShowErrorInfo(T("解压补丁包失败：") + "");
      }
      co_return;
    }
  }
  try {
    // Written last, and atomically, so an update cut short before this point leaves the old
    // version on record. The text is the remote list as served, or the shorter one made by
    // ApplyReleasePolicy.
    if (const Status written = WriteFileAtomic(cfg.PersistentVersionFilePath(), cfg.RemoteVersionText.value_or(""));
        !written)
      throw Error(cfg.PersistentVersionFilePath() + ": " + written.error());
    // Reads the version lists again, so that CurVersion in the report below gives the new version
    // while from still holds the old one.
    cfg.InitVersionArr();
  } catch (const std::exception& e) {
    ReportFailure("version", 0);
    ShowErrorInfo(T("更新本地版本号异常：") + e.what());
    co_return;
  }
  UpdateReports::Instance().Record(
      {"succeeded", cfg.CurVersion(), from, _fetchedBytes,
       std::chrono::duration<double>(std::chrono::steady_clock::now() - updateStarted_).count()});
  DoSuccess();
}

// Names the last remote version as the target, or the current version when no remote list has been
// loaded, since back() needs a non-empty list.
void HotUpdateProxy::ReportFailure(const std::string& step, int code) {
  const auto& cfg = HotUpdateConfig::Instance();
  UpdateReports::Instance().Record({"failed", cfg.RemoteVersionArr.empty() ? cfg.CurVersion() : cfg.RemoteVersionArr.back(),
                                    cfg.CurVersion(), 0, 0, std::to_string(code), step});
}

// Fits the remote list to this device and deals with a withdrawn installed version. Returns false
// only when that version is withdrawn and there is neither a version to go back to nor another to
// move to; the caller then starts the game without updating. It must run before GetPatchArr, which
// reads the lists it may change.
bool HotUpdateProxy::ApplyReleasePolicy() {
  auto& cfg = HotUpdateConfig::Instance();
  const auto policy =
      ReleasePolicy::FromStartup(cfg.RemoteStartupCfgDic ? cfg.RemoteStartupCfgDic->Root() : JsonView());
  if (policy.rollout_version.empty() && policy.withdrawn.empty()) return true;
  const std::string device = DeviceId();
  std::string installed = cfg.CurVersion();
  if (policy.Withdrawn(installed)) {
    const auto visible = policy.VisibleList(cfg.RemoteVersionArr, installed, device);
    const bool newer = !visible.empty() && visible.back() != installed;
    // Going back is tried first, and Withdraw runs only when there is a version to return to. If
    // either gives nothing, a different visible version is the second choice, reached by the
    // normal update.
    if (const auto back = UpdateStaging::WithdrawableTo(installed); back && UpdateStaging::Withdraw(installed)) {
      Log::Warning(Put(Put(T("版本 {0} 已撤回，回到 {1}"), "{0}", installed), "{1}", *back));
      UpdateReports::Instance().Record({"withdrawn", installed, *back});
      // Read again because a successful withdrawal changes the installed version, and the visible
      // list below depends on it.
      installed = cfg.CurVersion();
    } else if (newer) {
      Log::Warning(Put(Put(T("版本 {0} 已撤回，更新到 {1}"), "{0}", installed), "{1}", visible.back()));
      UpdateReports::Instance().Record({"withdrawn", installed, visible.back()});
    } else {
      Log::Warning(Put(T("版本 {0} 已撤回，但没有可以更新到的版本，继续使用它"), "{0}", installed));
      return false;
    }
  }
  const auto visible = policy.VisibleList(cfg.RemoteVersionArr, installed, device);
  if (visible.size() != cfg.RemoteVersionArr.size()) {
    Hotfix("release policy: the list ends at " + visible.back() + " for this device (served: " +
           cfg.RemoteVersionArr.back() + ")");
    // List and text must change together: patches are chosen from the list, and the text is saved
    // as version.txt. If 1.0.0, 1.0.1 and 1.0.2 are served but the last is not visible, the text
    // becomes "1.0.0\n1.0.1\n". Saving the served text instead would record 1.0.2 without its
    // patch.
    cfg.RemoteVersionArr = visible;
    std::string text;
    for (const auto& v : visible) text += v + "\n";
    cfg.RemoteVersionText = text;  // what version.txt records after this update
  }
  return true;
}

// Fills the patch list and the download sizes. Each path calls the callback exactly once, with
// false only after a box has been requested, so the caller shows nothing more.
Routine HotUpdateProxy::DoReadyInfo(std::function<void(bool ok)> callback) {
  auto& cfg = HotUpdateConfig::Instance();
  DebugLog("DoReadyInfo 准备更新信息");
  bool listed = false;
  std::function<void(bool)> onListed = [&](bool r) { listed = r; };
  co_await cfg.InitRemoteVersionListInCo(std::move(onListed));
  if (!listed) {
    ShowErrorInfo(SignedOr(T("读取远端版本列表失败！")));
    callback(false);
    co_return;
  }

  // Read directly: the key is optional, and its absence is no error to log.
  const std::string force = HotUpdateConfig::ValueText(
      cfg.RemoteStartupCfgDic ? cfg.RemoteStartupCfgDic->Root().Find("force_download_version") : JsonView());
  if (!force.empty()) {
    const std::string package = cfg.LastStreamingVersion();
    int order = 0;
    try {
      // Compared with the package's own version, not the downloaded one. A forced 2.0.0 against
      // package 1.9.3 gives 1 and asks for a new package; an equal or lower forced version lets
      // the update go on.
      order = HotUpdateConfig::CompareVersion(force, package);
    } catch (const std::exception& e) {
      ShowErrorInfo(e.what());
      callback(false);
      co_return;
    }
    if (order > 0) {
      Log::Info("远程大版本：" + force + ", 本地大版本：" + package);
      ShowDownloadApkMessageBox(T("本地版本过旧，需要重新下载"));
      callback(false);
      co_return;
    }
  }

  Log::Info("本地版本列表：" + Join(cfg.LocalVersionArr));
  Log::Info("远程版本列表：" + Join(cfg.RemoteVersionArr));
  if (!ApplyReleasePolicy()) {
    // Cleared so that a list left by an earlier attempt is not installed; an empty list with true
    // leads to DoSuccess.
    _downloadPatchList.clear();
    callback(true);
    co_return;
  }
  if (!GetPatchArr(cfg.LocalVersionArr, cfg.RemoteVersionArr, _downloadPatchList)) {
    ShowDownloadApkMessageBox(T("本地版本在远端服务器列表找不到，需要重新下载"));
    callback(false);
    co_return;
  }

  // A version rolled back after a failed start waits for a newer one: the
  // publisher fixes a bad release by publishing another.
  if (!_downloadPatchList.empty() && UpdateStaging::ShouldSkip(cfg.RemoteVersionArr.back())) {
    DebugLog("已回滚的版本不再更新：" + cfg.RemoteVersionArr.back());
    _downloadPatchList.clear();
  }

  bool sized = false;
  // Also runs for an empty list, where it only resets the totals and succeeds.
  co_await GetDownloadFileInfoInCo(&sized);
  if (!sized) {
    ShowErrorInfo(SignedOr(T("获取下载信息失败！请检查网络")));
    ++_curBackupIndex;  // after the box: its retry was fixed with the address that failed
    callback(false);
    co_return;
  }
  callback(true);
}

// Builds the chain of patches between neighbouring versions, from the installed one to the last.
// With 1.0.1 installed and 1.0.0, 1.0.1, 1.0.2, 1.0.3 listed, it gives patch_fw_1.0.1_1.0.2 and
// patch_fw_1.0.2_1.0.3. No local version counts as 0.0.0, which must then be listed itself.
bool HotUpdateProxy::GetPatchArr(const std::vector<std::string>& srcArr, const std::vector<std::string>& targetArr,
                                 std::vector<std::string>& result) {
  result.clear();
  const std::string installed = srcArr.empty() ? HotUpdateConfig::Instance().EMPTY_VERSION : srcArr.back();
  // Tested first because the loop stops one short of the end and would report the newest version
  // as not found.
  if (!targetArr.empty() && installed == targetArr.back()) return true;
  bool found = false;
  for (size_t i = 0; i + 1 < targetArr.size(); ++i) {
    if (!found && targetArr[i] == installed) found = true;
    if (found) result.push_back("patch_fw_" + targetArr[i] + "_" + targetArr[i + 1]);
  }
  if (!found) Log::Warning("版本错误！本地版本在远端版本列表中找不到");
  return found;
}

// Returns false only for a refused address. A true result with size -1 means that no size is
// listed, and the caller then asks the server.
bool HotUpdateProxy::ListedSizeOf(int patchIndex, std::string* url, int64_t* size) {
  *url = PatchZipUrl(patchIndex);
  DebugLog("收集文件大小信息 [" + std::to_string(patchIndex) + "]=[" + *url + "]");
  Hotfix(*url);
  bool refused = false;
  const auto entry = SignedContent::Expect(*url, &refused);
  *size = entry ? static_cast<int64_t>(entry->size) : -1;
  return !refused;
}

// The blocking form: it holds the calling thread during the size requests and counts full archives
// only.
bool HotUpdateProxy::GetDownloadFileInfo() {
  _downloadNeedSizeList.clear();
  _totalDownloadSize = 0;
  for (int i = 0; i < static_cast<int>(_downloadPatchList.size()); ++i) {
    std::string url;
    int64_t size = -1;
    if (!ListedSizeOf(i, &url, &size)) return false;
    if (size < 0) size = HotUpdateConfig::GetFileSizeWithUrl(url);
    if (size < 0) return false;
    _downloadNeedSizeList.push_back(size);
    _totalDownloadSize += size;
  }
  return true;
}

// Tries three sources for each patch: the delta archive, the listed size, then a request to the
// server. On success the size list has one entry per patch, in the same order; on failure it may
// be partly filled, so only ok tells whether to use it.
Routine HotUpdateProxy::GetDownloadFileInfoInCo(bool* ok) {
  *ok = false;
  _downloadNeedSizeList.clear();
  _deltaSizeList.clear();
  _totalDownloadSize = 0;
  for (int i = 0; i < static_cast<int>(_downloadPatchList.size()); ++i) {
    std::string url;
    int64_t size = -1;
    // What a player downloads: the delta archive where there is one.
    co_await DeltaSizeOf(i, &size);
    if (size >= 0) {
      _downloadNeedSizeList.push_back(size);
      _totalDownloadSize += size;
      continue;
    }
    if (!ListedSizeOf(i, &url, &size)) co_return;
    if (size < 0) co_await HotUpdateConfig::GetFileSizeWithUrlInCo(url, &size);
    if (size < 0) co_return;
    _downloadNeedSizeList.push_back(size);
    _totalDownloadSize += size;
  }
  *ok = true;
}

// Also reached when there was nothing to update, so archives left by an earlier attempt are
// removed then too.
void HotUpdateProxy::DoSuccess() {
  DebugLog("更新完成，是否需要重启：False");
  std::error_code ec;
  for (fs::directory_iterator it(Application::PersistentDataPath(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("patch_", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".zip") == 0 &&
        it->is_regular_file()) {
      // Separate from ec, which the loop tests: a failed removal must not end the scan.
      std::error_code rm;
      fs::remove(it->path(), rm);
    }
  }
  // The game starts whatever isSuccess says; the value is only logged.
  HotUpdateLua::Init(this, [this](bool isSuccess) {
    Log::Info(std::string("【免补丁】更新结束：isSuccess:") + Bool(isSuccess));
    EnterMain();
  });
}

void HotUpdateProxy::EnterMain() {
  if (Launcher::Instance == nullptr) {
    Log::Error("HotUpdateProxy EnterMain: there is no launcher to start the game");
    return;
  }
  // Once per version: a start on a release this device had not started yet.
  auto& reports = UpdateReports::Instance();
  const std::string version = HotUpdateConfig::Instance().CurVersion();
  // Compared with the version saved at the last report, so starting the same version again sends
  // nothing, and a change in either direction is reported once.
  if (reports.Enabled() && Preferences::Default().GetString("corvid.update_reports.launched") != version) {
    Preferences::Default().SetString("corvid.update_reports.launched", version);
    reports.Record({"launched", version});
  }
  Launcher::Instance->StartGame();
}

void HotUpdateProxy::CloseGame() {
  // Stopped before quitting, so that no update step goes on while the application closes.
  StopAllRoutines();
  Application::Quit();
}

void HotUpdateProxy::TestEnterGame() {
  GetSceneObject()->SetActive(true);
  EnterMain();
}

// Decides which size limit applies: a local area network gets the Wi-Fi limit, anything else the
// other one.
bool HotUpdateProxy::IsWifiEnv() {
  return Application::InternetReachability() == NetworkReachability::ReachableViaLocalAreaNetwork;
}

// --- Message boxes ---

void HotUpdateProxy::ShowErrorInfo(const std::string& desc) {
  Log::Error("【热更新错误】：" + desc);
  // Decided when the box is shown, not when it is pressed, so changing _curBackupIndex afterwards
  // does not affect this box. With an address left, the button repeats the attempt without the
  // configuration checks; otherwise it starts again from the beginning.
  const bool canRetry = _isCanRetry && !HotUpdateConfig::Instance().GetDownloadPatchUrlDir(_curBackupIndex).empty();
  HotUpdateUIMessageBox* box = uiMessageBox.Get();
  if (box == nullptr) {
    Log::Error("HotUpdateProxy: there is no message box to show the error in");
    return;
  }
  // Returns at once, and the button starts a new attempt, so a caller must end its own routine
  // after this. The box shows a fixed text; the details go to the log.
  box->ShowBox(T("提示"), T("热更新错误, 请重试"), {{[this, canRetry] { StartDoUpdate(canRetry); }, T("重试"), true}});
}

void HotUpdateProxy::ShowCommonMessageBox(const std::string& content, Action okCallback, Action cancelCallback) {
  Log::Info(content);
  HotUpdateUIMessageBox* box = uiMessageBox.Get();
  if (box == nullptr) {
    Log::Error("HotUpdateProxy: there is no message box to ask: " + content);
    return;
  }
  box->ShowBox(T("提示"), content,
               {{[ok = std::move(okCallback)] {
                   if (ok) ok();
                 },
                 T("确定"), true},
                {[cancel = std::move(cancelCallback)] {
                   if (cancel) cancel();
                 },
                 T("取消"), true}});
}

// Waits until either button is pressed. Which one it was is known only through the callbacks, so a
// caller that needs the answer must record it there.
Routine HotUpdateProxy::ShowWaitingCommonMessageBox(std::string content, Action okCallback, Action cancelCallback) {
  // Shared with the buttons: a box answered after this routine ended (the
  // component gone) must not reach into its frame.
  auto answered = std::make_shared<bool>(false);
  ShowCommonMessageBox(
      content,
      [answered, ok = std::move(okCallback)] {
        *answered = true;
        if (ok) ok();
      },
      [answered, cancel = std::move(cancelCallback)] {
        *answered = true;
        if (cancel) cancel();
      });
  if (uiMessageBox.Get() == nullptr) co_return;  // nobody can answer
  // A named local: GCC 12 destroys a capturing temporary of a co_await twice
  // (here the shared flag, which the buttons still hold).
  WaitUntil pressed([answered] { return *answered; });
  co_await pressed;
}

// Both answers leave the update flow: one fetches the new package, the other closes the game.
void HotUpdateProxy::ShowDownloadApkMessageBox(const std::string& desc) {
  Log::Info("【需要下载新版本】：" + desc);
  ShowCommonMessageBox(desc, [this] { DoDownloadApk(); }, [this] { CloseGame(); });
}

void HotUpdateProxy::ShowExpiredInfo(const std::string& name) {
  Log::Error("【热更新错误】：" + T("更新信息已过期，将启动已安装的版本：") + name);
  HotUpdateUIMessageBox* box = uiMessageBox.Get();
  if (box == nullptr) {
    Log::Error("HotUpdateProxy: there is no message box to show the expiry in");
    return;
  }
  box->ShowBox(T("提示"), T("更新信息已过期，将启动已安装的版本：") + name, {{[this] { EnterMain(); }, T("确定"), true}});
}

void HotUpdateProxy::ShowAnnouncement() {
  // Fetched without holding a frame; without an address there is nothing to wait for.
  const std::string url = HotUpdateConfig::Instance().TryGetRemoteStartupCfg("announcement_file");
  // The empty text makes the panel show the failure notice.
  if (url.empty()) {
    ShowAnnouncementText({});
    return;
  }
  StartRoutine(FetchAnnouncement(url));
}

// The text stays empty unless a size bound exists, both requests succeed and the signature check
// accepts the body. Each failure therefore ends in the same notice, and unverified text is not
// shown.
Routine HotUpdateProxy::FetchAnnouncement(std::string url) {
  std::string text;
  const auto bound = UpdateFetch::BoundFor(url, UpdateFetch::kTextCap);
  if (bound) {
    auto head = WebRequest::SendAsync(UpdateFetch::Options(url, 0, 5, WebMethod::Head));
    co_await head;
    if (head->Response().Ok()) {
      auto get = WebRequest::SendAsync(UpdateFetch::Options(url, *bound, 5));
      co_await get;
      const WebResponse& r = get->Response();
      if (r.Ok() && SignedContent::VerifyText(r.body, url)) text = r.body;
    }
  }
  ShowAnnouncementText(text);
}

void HotUpdateProxy::ShowAnnouncementText(std::string text) {
  if (text.empty()) text = T("读取维护公告失败，请联系客服人员。");
  HotUpdateUIAnnouncement* panel = uiAnnouncement.Get();
  if (panel == nullptr) {
    Log::Error("HotUpdateProxy: there is no announcement panel for: " + text);
    return;
  }
  // Activated before the text is set.
  panel->GetSceneObject()->SetActive(true);
  panel->SetText(text);
}

}  // namespace corvid::HotUpdate
