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
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/data/error.h"
#include "platform/core/routine.h"

namespace corvid::Cobalt::ZipLib {
class ZipFile;
}

namespace corvid::HotUpdate {

class HotUpdateUtil {
 public:
  // Codes of a verified download beside the downloader's 100 to 104.
  static constexpr int kMd5Mismatch = 254;
  static constexpr int kMd5RequestFailed = 255;

  // MD5 of the file as 32 upper-case hexadecimal characters; none when it
  // cannot be read, with the error "计算文件({0})的md5失败:{1}" (path, reason).
  static std::optional<std::string> GetFileMD5(const std::string& filePath);

  // Extracts every file entry of the archive at `path` under `saveDir`
  // (directories as needed, directory entries ignored, later entries of the
  // same name win). `complete(outcome)` once: ok, or the reason it failed;
  // `progress(fraction)` at most five times a second, and 1 once a
  // successful extraction is done. Failures are also logged as
  // "DecompressInCo{0} error:{1}".
  // Nothing is written when an entry cannot be read (method, encryption) or
  // the target lacks the space that the archive declares.
  // `maxUnpacked` (0: none): an archive whose entries declare more bytes in
  // all is refused before anything is written; the reader already refuses an
  // entry that inflates past what it declares.
  static Routine DecompressInCo(std::string path, std::string saveDir, std::function<void(const Status&)> complete,
                                std::function<void(float)> progress = {}, uint64_t maxUnpacked = 0);

  // The same work done on the calling thread (tools, benchmarks): ok when
  // every file was written, else the reason.
  static Status DecompressNow(const std::string& path, const std::string& saveDir);

  // One resumable download of `patchPath` into `savePath`, then the
  // checksum test against `md5Path`: totalCallback(ok, code) once, with the
  // downloader's code or 0, 254 (digest differs) or 255 (no checksum text);
  // singleCallback(fraction) while bytes arrive.
  // With update keys, the archive and its checksum must be the files the
  // release metadata lists: the download stops at the listed size, its digest
  // is taken as the bytes arrive, and a mismatch ends with 253. The signed
  // digest then stands for the MD5 file, which is not fetched.
  static Routine DownloadSingleFile(std::string patchPath, std::string savePath, std::string md5Path,
                                    std::function<void(bool ok, int code)> totalCallback,
                                    std::function<void(float)> singleCallback = {});
  // The file's digest against the text at `targetPath`, compared exactly (a
  // line end or lower case never matches). The digest is taken on a worker
  // while the checksum text is fetched.
  static Routine DoCheckFileMD5(std::string savePath, std::string targetPath,
                                std::function<void(bool ok, int code)> callback);

  // Hands a package file to the Android installer; false (logged) when it
  // refuses.
  static bool InstallAPK(const std::string& path);
  // Extracts the archive at `filePath` into the persistent folder at once,
  // then stages a native library it carries: callback(extracted, staged).
  static void DecompressFile(const std::string& filePath, const std::function<void(bool, bool)>& callback);
  // Writes every file entry under `saveDir`. One entry that fails deletes
  // every file of the archive again. An archive with an entry that would land
  // outside `saveDir` or is a symbolic link writes nothing. `needHotUpdate`:
  // the archive has the directory entry "patch".
  static bool UnZipFile(Cobalt::ZipLib::ZipFile& zipfile, const std::string& saveDir, bool& needHotUpdate);
  // Moves patch/lib/arm64-v8a/<library> to patch/<library>.new for the start-up
  // hook and clears the engine's cache folder; false without a "patch" folder.
  static bool PatchAndroidHotUpdate();
};

}  // namespace corvid::HotUpdate
