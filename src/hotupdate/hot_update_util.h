#pragma once
// HotUpdateUtil: the archive digest and extraction that the patch install and
// the scripts' DownloadManager share.
//
// DecompressInCo extracts on worker threads and only watches from the main
// thread, so a large archive never holds a frame. Each file is written beside
// its destination and renamed over it when complete: a crash leaves every
// file either old or new. An entry whose name would land outside `saveDir`
// (absolute, "..", empty parts) fails the whole extraction before anything
// is written.
#include <functional>
#include <optional>
#include <string>

#include "platform/routine.h"

namespace corvid::HotUpdate {

class HotUpdateUtil {
 public:
  // MD5 of the file as 32 upper-case hexadecimal characters; none when it
  // cannot be read, with the error "计算文件({0})的md5失败:{1}" (path, reason).
  static std::optional<std::string> GetFileMD5(const std::string& filePath);

  // Extracts every file entry of the archive at `path` under `saveDir`
  // (directories as needed, directory entries ignored, later entries of the
  // same name win). `complete(ok)` once; `progress(fraction)` at most five
  // times a second, and 1 once a successful extraction is done. Failures are
  // logged as "DecompressInCo{0} error:{1}" and, when `error` is given (it
  // must outlive the routine), its reason is stored there before `complete`.
  // Nothing is written when an entry cannot be read (method, encryption) or
  // the target lacks the space that the archive declares.
  static Routine DecompressInCo(std::string path, std::string saveDir, std::function<void(bool)> complete,
                                std::function<void(float)> progress = {}, std::string* error = nullptr);

  // The same work done on the calling thread (tools, benchmarks). Returns
  // whether every file was written; `error` gets the reason otherwise.
  static bool DecompressNow(const std::string& path, const std::string& saveDir, std::string* error = nullptr);
};

}  // namespace corvid::HotUpdate
