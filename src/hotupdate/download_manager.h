#pragma once
// DownloadManager: the component through which scripts download files,
// extract archives and take file digests. The launcher adds one to its own
// scene object by its registered name "DownloadManager"; `Instance` is the
// live one (set when it wakes, cleared when it is destroyed). Main thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/routine.h"

namespace corvid {

class HttpDownLoad;

class DownloadManager : public Component {
 public:
  using TotalCallback = std::function<void(bool success, int errorCode)>;
  using ProgressCallback = std::function<void(float progress)>;
  using UnzipCallback = std::function<void(bool result, const std::string& error)>;

  static DownloadManager* Instance();

  // Starts DownloadFileInCo on this component.
  void DownloadFile(std::string url, std::string savePath, TotalCallback totalCallback,
                    ProgressCallback progressCallback = {});
  // One resumable download; totalCallback(true, 0) or (false, code); then one frame.
  Routine DownloadFileInCo(std::string url, std::string savePath, TotalCallback totalCallback,
                           ProgressCallback progressCallback);

  // Starts UnzipFile on this component.
  void CustomUnzipFile(std::string zipFilePath, std::string unZipPath, UnzipCallback callback);
  // Logs "UnzipFile Start", extracts with progress logged, then callback(result, reason):
  // the reason is empty on success and says what failed otherwise.
  Routine UnzipFile(std::string zipFilePath, std::string unZipPath, UnzipCallback callback);
  // The extraction of the patch install (HotUpdateUtil::DecompressInCo).
  Routine DecompressInCo(std::string path, std::string saveDir, std::function<void(bool)> complete,
                         std::function<void(float)> progress = {});

  // 32 upper-case hexadecimal characters, or none (error logged).
  std::optional<std::string> GetFileMD5(const std::string& filePath);
  void DebugTest();

  // Kept for scripts that read them; nothing fills them.
  std::vector<HttpDownLoad*> m_Loadings;
  std::string _lastError;

 protected:
  void Awake() override;
  void OnDestroy() override;
};

}  // namespace corvid
