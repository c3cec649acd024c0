#include "hotupdate/download_manager.h"

#include <sstream>

#include "hotupdate/hot_update_util.h"
#include "hotupdate/http_download.h"
#include "platform/core/log.h"

namespace corvid {

namespace {
// Does not own the component; Awake and OnDestroy keep it current.
DownloadManager* g_instance = nullptr;

// Stream formatting drops trailing zeros: 0.5 gives "0.5", where std::to_string gives "0.500000".
std::string FloatText(float value) {
  std::ostringstream out;
  out << value;
  return out.str();
}
}  // namespace

DownloadManager* DownloadManager::Instance() { return g_instance; }

void DownloadManager::Awake() { g_instance = this; }

void DownloadManager::OnDestroy() {
  // The test keeps a newer component registered when an older one is destroyed after it.
  if (g_instance == this) g_instance = nullptr;
}

void DownloadManager::DownloadFile(std::string url, std::string savePath, TotalCallback totalCallback,
                                   ProgressCallback progressCallback) {
  StartRoutine(DownloadFileInCo(std::move(url), std::move(savePath), std::move(totalCallback),
                                std::move(progressCallback)));
}

// Parameters are taken by value so that they live in the coroutine frame; references could dangle
// once the caller has returned.
Routine DownloadManager::DownloadFileInCo(std::string url, std::string savePath, TotalCallback totalCallback,
                                          ProgressCallback progressCallback) {
  HttpDownLoad download;
  bool success = false;
  int code = 0;
  co_await download.Start(
      url, savePath,
      [&](bool ok, int errorCode) {
        // Writes to locals of the suspended frame, which stay valid while Start is awaited.
        success = ok;
        code = errorCode;
      },
      progressCallback);
  if (totalCallback) {
    // Success always reports code 0, whatever the download passed along.
    if (success) totalCallback(true, 0);
    else totalCallback(false, code);
  }
  co_await NextFrame{};
}

void DownloadManager::CustomUnzipFile(std::string zipFilePath, std::string unZipPath, UnzipCallback callback) {
  StartRoutine(UnzipFile(std::move(zipFilePath), std::move(unZipPath), std::move(callback)));
}

Routine DownloadManager::UnzipFile(std::string zipFilePath, std::string unZipPath, UnzipCallback callback) {
  Log::Error("UnzipFile Start");
  Status outcome;  // its reason, empty on success, is for the script to show
  std::function<void(const Status&)> done = [&](const Status& s) { outcome = s; };
  std::function<void(float)> progress = [](float p) { Log::Info("progress = " + FloatText(p)); };
  co_await HotUpdate::HotUpdateUtil::DecompressInCo(zipFilePath, unZipPath, std::move(done), std::move(progress));
  if (callback) callback(outcome.ok(), outcome.error());
}

Routine DownloadManager::DecompressInCo(std::string path, std::string saveDir, std::function<void(bool)> complete,
                                        std::function<void(float)> progress) {
  std::function<void(const Status&)> done;
  if (complete) done = [complete = std::move(complete)](const Status& outcome) { complete(outcome.ok()); };
  return HotUpdate::HotUpdateUtil::DecompressInCo(std::move(path), std::move(saveDir), std::move(done),
                                                  std::move(progress));
}

std::optional<std::string> DownloadManager::GetFileMD5(const std::string& filePath) {
  return HotUpdate::HotUpdateUtil::GetFileMD5(filePath);
}

void DownloadManager::DebugTest() { Log::Error("DownloadManager DebugTest()"); }

}  // namespace corvid
