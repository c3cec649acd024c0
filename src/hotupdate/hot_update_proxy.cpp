/*
 * Carries the installed client along a chain of patches, unpacking each archive into the
 * persistent data folder and showing progress. FetchStep downloads one archive, a delta if allowed
 * and available, and reports through a shared StepFetch. ApplyStep takes that result, stages what
 * the archive will replace, then applies the delta or extracts the full patch; a delta that fails
 * sends it back to FetchStep for the full one. DoDownloadPatch and DoUnzipPatch run these steps as
 * two passes, the first of which must have left the archives on disk for the second. The screen
 * setters remember tip and bar for redrawing the boot status line when no loading screen exists.
 */
#include "hotupdate/hot_update_proxy.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <future>
#include <mutex>

#include "boot/client_util.h"
#include "boot/custom_log.h"
#include "boot/service_hooks.h"
#include "hotupdate/binary_delta.h"
#include "hotupdate/game_ui_loading.h"
#include "hotupdate/hot_update_config.h"
#include "hotupdate/hot_update_util.h"
#include "hotupdate/http_download.h"
#include "hotupdate/release_trust.h"
#include "hotupdate/signed_content.h"
#include "hotupdate/update_fetch.h"
#include "hotupdate/update_staging.h"
#include "platform/app/application.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/io/package_file.h"
#include "platform/io/thread_pool.h"

namespace corvid::HotUpdate {

namespace fs = std::filesystem;

namespace {

// Does not own the controller: Awake sets it and OnDestroy clears it, so Current() can be null.
HotUpdateProxy* g_current = nullptr;

void Hotfix(std::string_view text) { CustomLog::LogTag(TagLog::Hotfix, text); }

// Text beyond 511 characters is cut off. The arguments go through C varargs, so they must match
// the pattern and be plain C types, not std::string.
std::string Format(const char* pattern, auto... args) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, pattern, args...);
  return buffer;
}

// "{0}" .. "{n}" of a translated text, so that a translation may move them.
std::string Fill(const std::string& text, std::initializer_list<std::string> values) {
  std::string out;
  out.reserve(text.size() + 32);
  // The input is scanned once, so a value that itself contains "{1}" is not filled again.
  // "[{0}/{1}]:{2}" with 0, 3 and a.zip gives "[0/3]:a.zip".
  for (size_t i = 0; i < text.size(); ++i) {
    // Only single-digit placeholders count. One whose number has no matching value is copied as it
    // stands.
    if (text[i] == '{' && i + 2 < text.size() && text[i + 2] == '}' && text[i + 1] >= '0' &&
        static_cast<size_t>(text[i + 1] - '0') < values.size()) {
      out += *(values.begin() + (text[i + 1] - '0'));
      // Skips the digit and part of the way past the brace; the loop's own ++i does the rest.
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

HotUpdateProxy* HotUpdateProxy::Current() { return g_current; }

// The latest controller to wake wins.
void HotUpdateProxy::Awake() { g_current = this; }

void HotUpdateProxy::Start() {
  // The development button that enters the game is for builds that are not
  // release builds, and every build of this client counts as one.
  if (!ClientUtil::IsReleaseVersion() && uiEnterBtn) uiEnterBtn->SetActive(true);
}

void HotUpdateProxy::OnDestroy() {
  // A controller destroyed after its successor woke must not clear the successor's pointer.
  if (g_current == this) g_current = nullptr;
}

void HotUpdateProxy::DebugLog(const std::string& text) { Log::Info("【热更新】: " + text); }

// Only '/' separates. A text without one comes back whole, and one that ends in '/' gives an empty
// name.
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
// Looked up for each update instead of being kept, so a screen that has gone is not used again.
// Null means there is neither, and the caller draws the status line.
GameUILoading* LoadingScreen(const Handle<GameUILoading>& own) {
  if (GameUILoading* screen = own.Get()) return screen;
  return GameUILoading::main.Get();
}
}  // namespace

void HotUpdateProxy::SetLoadingTexts(const std::string& tip, const std::string& progressText) {
  // Stored even when a loading screen takes the text, so the status line has the current tip
  // should that screen be gone by the next update.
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
  // `progressText` is not remembered, so the next SetLoadingBar redraws the status line with the
  // tip alone.
  SetLoadingProgress(progressText.empty() ? tip_ : tip_ + " " + progressText, bar_);
}

void HotUpdateProxy::SetLoadingBar(float value) {
  // Stored before the branch for the same reason as the tip: the text setters pass it on whenever
  // they redraw the status line.
  bar_ = value;
  if (GameUILoading* screen = LoadingScreen(uiLoading)) {
    screen->SetSliderProgress(value);
    return;
  }
  SetLoadingProgress(tip_, bar_);
}

// --- Patch download, verification and install ---

std::string HotUpdateProxy::PatchDirUrl() const {
  // The address depends on `_curBackupIndex`, so it is built anew at each use; one kept from
  // before a change of index would point at the earlier directory.
  return HotUpdateConfig::Instance().GetDownloadPatchUrlDir(_curBackupIndex) + "/" +
         HotUpdateConfig::GetSystemPath();
}
// at() throws std::out_of_range for an index outside the list, as in the other per-step names
// below.
std::string HotUpdateProxy::PatchZipUrl(int i) const { return PatchDirUrl() + "/" + _downloadPatchList.at(i) + ".zip"; }
std::string HotUpdateProxy::PatchMd5Url(int i) const { return PatchDirUrl() + "/" + _downloadPatchList.at(i) + ".txt"; }
// The archive lies beside a folder of the same name: step "X" has X.zip, X.delta.zip and X/ in the
// persistent data folder, and TryDeletePatchFile removes all three.
std::string HotUpdateProxy::PatchSavePath(int i) const { return PatchFolder(i) + ".zip"; }
std::string HotUpdateProxy::PatchFolder(int i) const {
  return Application::PersistentDataPath() + "/" + _downloadPatchList.at(i);
}

void HotUpdateProxy::TryDeletePatchFile(int patchIndex) {
  // Checked first because the path helpers below would throw for such an index.
  if (patchIndex < 0 || patchIndex >= static_cast<int>(_downloadPatchList.size())) return;
  // With an error_code the filesystem calls report instead of throwing. The result is ignored, so
  // this is a best effort and a file may remain.
  std::error_code ec;
  const std::string zip = PatchSavePath(patchIndex);
  if (fs::exists(zip, ec)) fs::remove(zip, ec);
  const std::string delta = PatchDeltaSavePath(patchIndex);
  if (fs::exists(delta, ec)) fs::remove(delta, ec);
  const std::string folder = PatchFolder(patchIndex);
  if (fs::exists(folder, ec)) fs::remove_all(folder, ec);
}

namespace {
// The older (or newer) version of "patch_fw_A_B".
std::string ChainVersion(const std::string& patchName, bool newer) {
  // "patch_fw_1.0_1.1" gives "1.0" as the older and "1.1" as the newer version. The split is at
  // the first '_' after the prefix; without one, both questions get the whole remainder.
  const std::string prefix = "patch_fw_";
  const std::string pair = patchName.rfind(prefix, 0) == 0 ? patchName.substr(prefix.size()) : patchName;
  const size_t mark = pair.find('_');
  if (mark == std::string::npos) return pair;
  return newer ? pair.substr(mark + 1) : pair.substr(0, mark);
}
}  // namespace

// The design's two stages, each over the whole chain of full patches; the
// update flow itself runs the chain step by step (FetchStep, ApplyStep).
Routine HotUpdateProxy::DoDownloadPatch(StageCallback callback) {
  DebugLog("DoDownloadPatch 开始下载Patch包");
  Hotfix("DoDownloadPatch 开始下载Patch包");
  ShowLoadingTip(TranslatePreText("更新过程中如遇卡顿，可重启尝试！"));
  // Stops at the first failure; the archives of earlier steps stay on disk.
  for (int i = 0; i < static_cast<int>(_downloadPatchList.size()); ++i) {
    auto fetched = std::make_shared<StepFetch>();
    // `false` rules out deltas, because DoUnzipPatch looks for each archive under its full-patch
    // path.
    co_await FetchStep(i, fetched, false);
    if (!fetched->ok) {
      if (callback) callback(false, "errCode:[" + std::to_string(fetched->code) + "]");
      co_return;
    }
  }
  if (callback) callback(true, "errCode:[0]");
}

Routine HotUpdateProxy::DoUnzipPatch(StageCallback callback) {
  Hotfix("DoDownloadPatch 开始解压Patch包");
  DebugLog("DoDownloadPatch 开始解压Patch包");
  for (int i = 0; i < static_cast<int>(_downloadPatchList.size()); ++i) {
    auto fetched = std::make_shared<StepFetch>();
    // Stands in for a finished download: nothing is fetched here, so the full archive must already
    // be at that path.
    fetched->ok = fetched->done = true;
    fetched->path = PatchSavePath(i);
    // Lives in this routine's frame, which outlasts the awaited ApplyStep, so passing its address
    // is sound.
    bool ok = false;
    co_await ApplyStep(i, fetched, &ok);
    if (!ok) {
      if (callback) callback(false, "");
      co_return;
    }
  }
  if (callback) callback(true, "");
}

// --- The chain: each step fetched as its delta archive where the server has
// one (else its full patch), and the next step downloading while the current
// one is applied. The order of application is the chain's; nothing is written
// where the game reads before its archive passed its checksum (or the
// release metadata).

namespace {

// A base of a delta: the persistent folder's copy when the file was updated
// before, else the installed package's. Runs on a worker, so the package is
// opened on its own rather than shared with the main thread's reads, and
// read by one of the applying threads at a time.
BinaryDelta::BaseReader BaseReader(std::string persistent, std::string package, std::string streaming) {
  // The returned reader may be copied and used by several threads. Holding the package slot and
  // the mutex through shared pointers makes every copy use the same opened package and the same
  // lock.
  auto opened = std::make_shared<std::shared_ptr<PackageFile>>();
  auto mutex = std::make_shared<std::mutex>();
  return [=](const std::string& rel) -> std::optional<std::string> {
    const std::string local = persistent + "/" + rel;
    std::error_code ec;
    if (fs::is_regular_file(local, ec)) return ClientUtil::ReadFile(local);
    // An empty `package` means the installed files are not in a zip, and the bases are then read
    // from the streaming folder.
    if (!package.empty()) {
      std::lock_guard<std::mutex> lock(*mutex);
      // Opened on first need, under the lock. A failed open leaves the slot null, so this read
      // gives none and the next one tries again.
      if (!*opened) *opened = PackageFile::OpenZip(package).value_or(nullptr);
      if (!*opened) return std::nullopt;
      return (*opened)->ReadStreaming(rel);
    }
    const std::string file = streaming + "/" + rel;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    return ClientUtil::ReadFile(file);
  };
}

}  // namespace

std::string HotUpdateProxy::PatchDeltaZipUrl(int i) const {
  return PatchDirUrl() + "/" + _downloadPatchList.at(i) + ".delta.zip";
}
std::string HotUpdateProxy::PatchDeltaMd5Url(int i) const {
  return PatchDirUrl() + "/" + _downloadPatchList.at(i) + ".delta.txt";
}
// A name of its own keeps a partly downloaded delta from being mistaken for the full archive of
// the same step.
std::string HotUpdateProxy::PatchDeltaSavePath(int i) const { return PatchFolder(i) + ".delta.zip"; }

bool HotUpdateProxy::DeltasEnabled() {
  const auto& cfg = HotUpdateConfig::Instance();
  const JsonView v = cfg.ClientCfgDic ? cfg.ClientCfgDic->Root().Find("update_deltas") : JsonView();
  // On by default: only a boolean false switches deltas off. A missing configuration, a missing
  // key or the string "false" leaves them on.
  return !(v.IsBool() && !v.GetBool());
}

// The answer has three kinds: -1 for no delta to use, 0 for one whose length is unknown, otherwise
// its size. FetchStep therefore tests for >= 0, not > 0.
Routine HotUpdateProxy::DeltaSizeOf(int i, int64_t* size) {
  *size = -1;
  if (!DeltasEnabled()) co_return;
  if (static_cast<size_t>(i) < _deltaSizeList.size()) {  // asked already in this attempt
    *size = _deltaSizeList[static_cast<size_t>(i)];
    co_return;
  }
  const std::string url = PatchDeltaZipUrl(i);
  if (SignedContent::Required()) {
    // Not listed: not fetched (and no refusal: a tree without deltas is fine).
    if (const ReleaseFile* entry = ReleaseTrust::EntryFor(url)) *size = static_cast<int64_t>(entry->size);
  } else {
    // Asked quietly: most trees have no delta archives.
    auto head = WebRequest::SendAsync(UpdateFetch::Options(url, 0, 5, WebMethod::Head));
    co_await head;
    const auto length = head->Response().ContentLength();
    // A successful answer without a content length still means the archive exists, hence 0 and not
    // -1.
    if (head->Response().Ok()) *size = length ? static_cast<int64_t>(*length) : 0;
  }
  // Appended only when step i is the next free slot, so that list index and step index stay equal;
  // an answer asked out of order is not remembered. "None" is cached too, which saves a second
  // request.
  if (static_cast<size_t>(i) == _deltaSizeList.size()) _deltaSizeList.push_back(*size);
}

Routine HotUpdateProxy::FetchStep(int i, std::shared_ptr<StepFetch> out, bool tryDelta) {
  const int n = static_cast<int>(_downloadPatchList.size());
  std::function<void(float)> onProgress = [this](float p) { ShowLoadingProgress(p); };
  // Stays -1 when deltas are not wanted, which skips the whole delta branch.
  int64_t deltaSize = -1;
  if (tryDelta) co_await DeltaSizeOf(i, &deltaSize);
  if (deltaSize >= 0) {
    const std::string url = PatchDeltaZipUrl(i);
    {
      ShowLoadingTip(Fill(TranslatePreText("下载补丁包 [{0}/{1}]:{2}"),
                          {std::to_string(i), std::to_string(n), GetFileName(url)}));
      Hotfix("FetchStep() deltaPath = " + url);
      bool ok = false;
      int code = 0;
      std::function<void(bool, int)> onDone = [&](bool success, int errorCode) {
        ok = success;
        code = errorCode;
      };
      // A copy, because `onProgress` itself is still needed if the delta is refused and the full
      // patch is downloaded.
      std::function<void(float)> progress = onProgress;
      co_await HotUpdateUtil::DownloadSingleFile(url, PatchDeltaSavePath(i), PatchDeltaMd5Url(i), std::move(onDone),
                                                 std::move(progress));
      if (ok) {
        out->ok = out->delta = true;
        out->path = PatchDeltaSavePath(i);
        std::error_code size_ec;
        _fetchedBytes += static_cast<int64_t>(fs::file_size(out->path, size_ec));
        // Every exit of this routine sets `done`, and always after the other fields, so whoever
        // waits for it finds the result complete.
        out->done = true;
        Hotfix("下载补丁包完成 [" + std::to_string(i) + "]：" + url);
        co_return;
      }
      // A network error stays a network error: the full patch would meet it too.
      if (IsNetworkError(code)) {
        out->code = code;
        out->done = true;
        co_return;
      }
      Log::Warning("delta archive " + GetFileName(url) + " refused (errCode:[" + std::to_string(code) +
                   "]); the full patch is fetched instead");
      // The refusal of a delta is not the outcome of the step; its message must not linger once
      // the full patch takes over.
      HotUpdateConfig::Instance().LastSignatureFailure.clear();
      std::error_code ec;
      fs::remove(PatchDeltaSavePath(i), ec);
    }
  }
  const std::string patchPath = PatchZipUrl(i);
  Hotfix("DoDownloadPatch() patchPath = " + patchPath);
  ShowLoadingTip(Fill(TranslatePreText("下载补丁包 [{0}/{1}]:{2}"),
                      {std::to_string(i), std::to_string(n), GetFileName(patchPath)}));
  bool ok = false;
  int code = 0;
  std::function<void(bool, int)> onDone = [&](bool success, int errorCode) {
    ok = success;
    code = errorCode;
  };
  co_await HotUpdateUtil::DownloadSingleFile(patchPath, PatchSavePath(i), PatchMd5Url(i), std::move(onDone),
                                             std::move(onProgress));
  if (!ok) {
    // Any failure of the full patch may be retried. Other than after a network error, the cleanup
    // also removes the step's delta archive and folder.
    _isCanRetry = true;
    // A network error leaves the partial archive for the next attempt to resume.
    if (!IsNetworkError(code)) TryDeletePatchFile(i);
  } else {
    Hotfix("下载补丁包完成 [" + std::to_string(i) + "]：" + patchPath);
    std::error_code size_ec;
    _fetchedBytes += static_cast<int64_t>(fs::file_size(PatchSavePath(i), size_ec));
  }
  out->ok = ok;
  out->code = code;
  out->path = PatchSavePath(i);
  out->done = true;
}

// `*ok` starts as false, so each early co_return below reports failure without further work; it
// becomes true only after a delta was applied or an archive extracted.
Routine HotUpdateProxy::ApplyStep(int i, std::shared_ptr<StepFetch> fetched, bool* ok) {
  *ok = false;
  const int n = static_cast<int>(_downloadPatchList.size());
  const std::string persistent = Application::PersistentDataPath();
  Hotfix("DoUnzipPatch zipPath = " + fetched->path);
  ShowLoadingTip(Fill(TranslatePreText("解压补丁包:[{0}/{1}]:{2}"),
                      {std::to_string(i), std::to_string(n), GetFileName(fetched->path)}));
  // Where this step's share of the bar begins: step 2 of 4 starts at 0.5. The index is valid, so n
  // is at least 1 and the division is sound.
  const float base = static_cast<float>(i) / static_cast<float>(n);
  ShowLoadingProgress(base);
  // What this archive replaces is kept first, so that a start that fails
  // afterwards can go back; without that copy it is not extracted.
  const std::string from = ChainVersion(_downloadPatchList.front(), false);
  // The versions span the whole chain, not this step: for patch_fw_1_2 and patch_fw_2_3 every step
  // is staged as going from "1" to "3".
  const std::string to = ChainVersion(_downloadPatchList.back(), true);
  if (!UpdateStaging::Stage({fetched->path}, from, to)) {
    TryDeletePatchFile(i);
    co_return;
  }

  if (fetched->delta) {
    const auto entry = SignedContent::Expect(PatchDeltaZipUrl(i));
    // 0 stands for "no listed size".
    const uint64_t bound = entry && entry->unpacked ? *entry->unpacked : 0;
    const auto package = PackageFile::Installed();
    // The path is passed on only for a zip package; otherwise it stays empty and BaseReader turns
    // to the streaming folder.
    const std::string package_path = package && package->IsZip() ? package->Path() : std::string();
    auto reader = BaseReader(persistent, package_path, Application::StreamingAssetsPath());
    const std::string archive = fetched->path;
    // A future cannot be copied, so it is shared between the wait condition and this routine. The
    // job captures its inputs by value because it runs on a worker thread.
    auto work = std::make_shared<std::future<Status>>(ThreadPool::Shared().Run(
        [archive, persistent, reader, bound] { return BinaryDelta::ApplyArchive(archive, persistent, reader, bound); }));
    // Waiting for zero seconds only polls, so the thread that runs this routine is not blocked
    // while the worker is busy.
    WaitUntil applied{[work] { return work->wait_for(std::chrono::seconds(0)) == std::future_status::ready; }};
    co_await applied;
    Status result = Status::Fail("worker stopped");
    try {
      // get() rethrows what the worker threw. Turning that into a failed Status sends an exception
      // down the same fallback path as an ordinary refusal. It may be called only once.
      result = work->get();
    } catch (const std::exception& e) {
      result = Status::Fail(e.what());
    }
    std::error_code ec;
    // Removed whether or not it was applied: a used delta is no longer needed, and a failed one is
    // replaced by the full patch.
    fs::remove(archive, ec);
    if (result) {
      Hotfix("解压补丁包完成 [" + std::to_string(i) + "]：" + archive);
      *ok = true;
      co_return;
    }
    Log::Warning("delta archive " + GetFileName(archive) + " not applied (" + result.error() +
                 "); the full patch is fetched instead");
    auto full = std::make_shared<StepFetch>();
    // `false` keeps the fallback from choosing the delta again.
    co_await FetchStep(i, full, false);
    if (!full->ok) {
      // Passes the download's error code on through the caller's StepFetch, since `*ok` alone
      // cannot tell why the step failed.
      fetched->code = full->code;
      co_return;
    }
    *fetched = *full;
    // `fetched` now describes the full patch, so the extraction below serves both a step that
    // began with it and one that fell back to it.
    Hotfix("DoUnzipPatch zipPath = " + fetched->path);
    ShowLoadingTip(Fill(TranslatePreText("解压补丁包:[{0}/{1}]:{2}"),
                        {std::to_string(i), std::to_string(n), GetFileName(fetched->path)}));
    // Staging is done per archive, so the full patch gets its own before anything is extracted
    // from it.
    if (!UpdateStaging::Stage({fetched->path}, from, to)) {
      TryDeletePatchFile(i);
      co_return;
    }
  }

  // What the archive may unpack to, when the release metadata says.
  const auto entry = SignedContent::Expect(PatchZipUrl(i));
  // A listed size of 0 is raised to 1, so that it cannot be confused with 0 as "no size listed".
  const uint64_t bound = entry && entry->unpacked ? std::max<uint64_t>(*entry->unpacked, 1) : 0;
  // Where signed content is required, an archive without a listed unpacked size is not extracted
  // at all.
  if (SignedContent::Required() && bound == 0) {
    Log::Error(std::string(SignedContent::kFailurePrefix) + GetFileName(fetched->path) +
               " (the release metadata gives no unpacked size)");
    TryDeletePatchFile(i);
    co_return;
  }
  bool extracted = false;
  std::function<void(const Status&)> onDone = [&](const Status& result) { extracted = result.ok(); };
  // Maps the archive's own 0 to 1 onto this step's share: with n = 4 and base 0.5, half an archive
  // shows as 0.5 / 4 + 0.5 = 0.625.
  std::function<void(float)> onProgress = [this, base, n](float p) {
    ShowLoadingProgress(p / static_cast<float>(n) + base);
  };
  co_await HotUpdateUtil::DecompressInCo(fetched->path, persistent, std::move(onDone), std::move(onProgress), bound);
  if (!extracted) {
    // Drops the archive too, so a later attempt downloads it afresh instead of meeting the same
    // file again.
    TryDeletePatchFile(i);
    co_return;
  }
  Hotfix("解压补丁包完成 [" + std::to_string(i) + "]：" + fetched->path);
  *ok = true;
}

}  // namespace corvid::HotUpdate
