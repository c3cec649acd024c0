#pragma once
// HotUpdate::HotUpdateProxy: the update controller, a component on the update
// screen. One routine per update attempt checks the configuration and the
// versions, downloads and verifies the patch chain, extracts it into the
// persistent folder, records the new version, runs the script hotfix and
// hands over to the game start; a package that patches cannot reach is
// fetched whole. Every failed check ends the attempt with a message box whose
// one button starts a new attempt.
//
// The stages are separate routines (download, then verification inside
// DownloadSingleFile, then extraction) so that each can run and be tested
// on its own. Everything here runs on the main thread; byte transfers and
// inflation happen on workers inside the downloader and the extractor.
//
// `Current()` is the live controller (the last one created), through which
// the launcher's service slots reach it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/object.h"
#include "platform/core/routine.h"

namespace corvid {

class GameUILoading;

namespace HotUpdate {

class HotUpdateUIMessageBox;
class HotUpdateUIAnnouncement;

class HotUpdateProxy : public Component {
 public:
  // (isSuccess, text): the text is "errCode:[{code}]" for downloads, "" for
  // extraction.
  using StageCallback = std::function<void(bool isSuccess, const std::string& text)>;
  using Action = std::function<void()>;

  static HotUpdateProxy* Current();

  // Set in the scene.
  Handle<GameUILoading> uiLoading;
  Handle<HotUpdateUIMessageBox> uiMessageBox;
  Handle<HotUpdateUIAnnouncement> uiAnnouncement;
  Handle<SceneObject> uiEnterBtn;

  // The attempt's state.
  std::vector<std::string> _downloadPatchList;   // patch names in chain order
  std::vector<int64_t> _downloadNeedSizeList;    // bytes, parallel to the names
  int _curBackupIndex = 0;                       // patch base address in use (wraps)
  int64_t _totalDownloadSize = 0;
  bool _isCanRetry = false;                      // a download failed: retry from the network check

  // --- Patch download, verification and install ---

  // Downloads and verifies every archive of `_downloadPatchList` from the
  // patch base address at `_curBackupIndex`. A network error (101 to 103)
  // keeps the partial archive for resuming; any other failure deletes the
  // archive and its patch folder.
  Routine DoDownloadPatch(StageCallback callback);
  // Extracts the verified archives, in chain order, into the persistent
  // folder. A failed archive is deleted with its patch folder.
  Routine DoUnzipPatch(StageCallback callback);
  // Deletes the saved archive and the patch folder of patch `patchIndex`.
  void TryDeletePatchFile(int patchIndex);

  // --- The chain: deltas where they apply, download and install overlapped ---

  // What one step of the chain fetched: its delta archive, or its full patch.
  struct StepFetch {
    bool done = false, ok = false, delta = false;
    int code = 0;
    std::string path;  // the archive saved
  };
  // Fetches step `patchIndex` into `out`: the delta archive when the server
  // has one and `tryDelta` (client.json "update_deltas" is not false), else,
  // or when the delta download fails, the full patch.
  Routine FetchStep(int patchIndex, std::shared_ptr<StepFetch> out, bool tryDelta);
  // Stages and applies a fetched step. A delta whose bases differ on this
  // device, or whose results fail their digests, is dropped (one log line)
  // and the full patch is fetched and extracted instead.
  Routine ApplyStep(int patchIndex, std::shared_ptr<StepFetch> fetched, bool* ok);
  std::string PatchDeltaZipUrl(int patchIndex) const;
  std::string PatchDeltaMd5Url(int patchIndex) const;
  std::string PatchDeltaSavePath(int patchIndex) const;
  static bool DeltasEnabled();
  // The size of step `patchIndex`'s delta archive, -1 when the server has
  // none (or deltas are off); asked once an attempt.
  Routine DeltaSizeOf(int patchIndex, int64_t* size);
  std::vector<int64_t> _deltaSizeList;  // per step, from DeltaSizeOf

  // Where patch `patchIndex` comes from and goes to.
  std::string PatchDirUrl() const;  // base address + "/android"
  std::string PatchZipUrl(int patchIndex) const;
  std::string PatchMd5Url(int patchIndex) const;
  std::string PatchSavePath(int patchIndex) const;
  std::string PatchFolder(int patchIndex) const;

  // --- Whole-package download and install ---

  // By the startup value `download_type`: "all" asks, "web" opens the
  // browser, anything else downloads in the game.
  void DoDownloadApk();
  // False (error logged, a box whose buttons close the game) when there is
  // no package address.
  bool TryGetDownloadApkURL(std::string& url);
  void DoDownloadApkFromWeb();
  void StartDoDownloadApkFromSelf();
  Routine DoDownloadApkFromSelf(std::string url);
  // Tip "下载进度：[x.xxMB / y.yyMB]" and the bar at `value`.
  void RefreshDownloadApkInfo(float value, int64_t total);
  // The package address with every ".apk" turned into ".txt".
  static std::string ApkMd5Url(const std::string& url);

  // --- Screen operations ---

  // Logs "【提示】" + desc; tip text `desc`, progress text `desc2`.
  void ShowLoadingTip(const std::string& desc, const std::string& desc2 = "");
  // Logs "【刷新进度】 {value}" and sets the bar (0 to 1).
  void ShowLoadingProgress(float value);
  void ShowLoadingProgressText(const std::string& desc);
  // The part after the last "/".
  static std::string GetFileName(const std::string& path);
  // True for the download error codes 101 to 103.
  static bool IsNetworkError(int errCode) { return errCode >= 101 && errCode <= 103; }
  // "【热更新】: " + text to the engine log.
  static void DebugLog(const std::string& text);

  // --- The update flow ---

  void StartDoUpdate(bool isRetry);
  Routine DoUpdate(bool isRetry);
  Routine DoReadyInfo(std::function<void(bool ok)> callback);
  // False (warning logged) when the installed version is not in `targetArr`.
  bool GetPatchArr(const std::vector<std::string>& srcArr, const std::vector<std::string>& targetArr,
                   std::vector<std::string>& result);
  // Sizes of the chain's archives; false when one cannot be had. With update
  // keys they are the release metadata's, and nothing is asked.
  bool GetDownloadFileInfo();
  // The same with every size request awaited; `*ok` before it ends.
  Routine GetDownloadFileInfoInCo(bool* ok);
  void DoSuccess();
  void EnterMain();
  void CloseGame();
  void TestEnterGame();
  bool IsWifiEnv();

  // Message boxes, all titled "提示".
  void ShowErrorInfo(const std::string& desc);
  void ShowCommonMessageBox(const std::string& content, Action okCallback, Action cancelCallback);
  Routine ShowWaitingCommonMessageBox(std::string content, Action okCallback, Action cancelCallback);
  void ShowDownloadApkMessageBox(const std::string& desc);
  // The announcement panel with the text of `announcement_file`, fetched
  // without holding a frame (at once when there is no address).
  void ShowAnnouncement();
  // Release metadata past its expiry: says so, names the file, and its one
  // button starts the installed version (nothing is installed).
  void ShowExpiredInfo(const std::string& name);

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  // The channel's roll-out share and withdrawn releases applied to the
  // served list (ReleasePolicy); a client on a withdrawn release goes back
  // to its staged previous version, or forward, or stays and says why.
  // False when it stays: there is nothing to update to.
  bool ApplyReleasePolicy();
  // A failed update attempt for the update reports.
  void ReportFailure(const std::string& step, int code);
  std::chrono::steady_clock::time_point updateStarted_;  // the download of the chain began
  int64_t _fetchedBytes = 0;    // archive bytes this attempt downloaded

  // The steps of DoUpdate; each shows its own box when it fails.
  Routine CheckConfig(bool* ok);
  bool CheckVersion();
  Routine CheckNetwork(bool* ok);
  Routine ConfirmDownloadSize(bool* ok);
  Routine DownloadAndInstall();
  Routine FetchAnnouncement(std::string url);
  void ShowAnnouncementText(std::string text);
  // Archive `patchIndex`'s address and listed size (-1 when nothing lists
  // it); false when the metadata refuses it.
  bool ListedSizeOf(int patchIndex, std::string* url, int64_t* size);
  // The loading screen's three parts.
  void SetLoadingTexts(const std::string& tip, const std::string& progressText);
  void SetLoadingProgressText(const std::string& progressText);
  void SetLoadingBar(float value);
  std::string tip_;
  float bar_ = 0;
};

}  // namespace HotUpdate
}  // namespace corvid
