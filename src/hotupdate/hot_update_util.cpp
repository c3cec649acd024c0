#include "hotupdate/hot_update_util.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "boot/md5.h"
#include "hotupdate/hot_update_config.h"
#include "hotupdate/release_metadata.h"
#include "hotupdate/http_download.h"
#include "hotupdate/signed_content.h"
#include "hotupdate/update_fetch.h"
#include "platform/io/zip_archive.h"
#include "hotupdate/zip_file.h"
#include "hotupdate/zip_path_util.h"
#include "platform/app/android.h"
#include "platform/app/application.h"
#include "platform/core/log.h"
#include "platform/io/thread_pool.h"
#include "platform/core/time.h"
#include "platform/io/web_request.h"

namespace corvid::HotUpdate {

namespace fs = std::filesystem;
using corvid::ZipArchive;

namespace {

// Where file entry `index` lands under `saveDir`; a failure, with the
// reason, for a name that would leave the folder or an entry stored as a
// symbolic link. Every extraction asks this of every entry before it writes
// anything.
Result<std::string> CheckedDestination(const ZipArchive& archive, int64_t index, const std::string& saveDir) {
  const std::string name = archive.NameAt(index);
  if (archive.IsSymlink(index)) return Status::Fail("entry \"" + name + "\" is a symbolic link");
  auto dest = Cobalt::ZipLib::PathUtil::ExtractionPath(saveDir, name);
  if (!dest) return Status::Fail("entry \"" + name + "\" would be written outside " + saveDir);
  return *dest;
}

// One extraction, shared between the watching routine and its workers.
struct Extraction {
  std::string path;
  std::string save_dir;
  uint64_t max_unpacked = 0;  // 0: none
  std::atomic<int64_t> files_done{0};
  // Stays 0 until Plan has succeeded, so the watcher must test it before dividing by it.
  std::atomic<int64_t> files_total{0};
  // Set when the watching routine ends or is destroyed; workers look at it between entries and
  // after each chunk written.
  std::atomic<bool> cancel{false};
  std::atomic<bool> finished{false};
  bool ok = false;      // published by `finished`
  // Reason of the first failure. Workers store it under error_mutex; the watcher reads it without
  // the lock, after `finished`.
  std::string error;

  // The index refers to the archive's directory, so it means the same entry in every handle opened
  // on the same file.
  struct Item {
    int64_t index;
    std::string dest;
  };
  std::vector<Item> items;
  std::vector<std::string> made_folders;  // created by this extraction, outermost first
  // Next position to claim. It runs past items.size(), since each worker that drains the list
  // makes one claim too many before it stops.
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex error_mutex;

  // The first reason wins: exchange returns the former value, so a second failing thread finds
  // true and leaves the text alone. `failed` turns true before `error` is filled, so seeing the
  // flag alone is no licence to read the text.
  void Fail(std::string why) {
    std::lock_guard<std::mutex> lock(error_mutex);
    if (!failed.exchange(true)) error = std::move(why);
  }

  bool Plan(ZipArchive& archive) {
    // Two entries for one file would leave whichever came last, and names
    // that differ only in case are one file where case does not count: both
    // are refused, naming the two entries.
    std::map<std::string, int64_t> slot;  // destination, lower case -> entry
    const int64_t count = archive.Count();
    for (int64_t i = 0; i < count; ++i) {
      const std::string name = archive.NameAt(i);
      if (name.empty() || name.back() == '/' || name.back() == '\\') continue;  // directories
      auto dest = CheckedDestination(archive, i, save_dir);
      if (!dest) {
        Fail(dest.error());
        return false;
      }
      std::string key = *dest;
      std::transform(key.begin(), key.end(), key.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      auto [it, fresh] = slot.emplace(std::move(key), i);
      if (!fresh) {
        const std::string first = archive.NameAt(it->second);
        Fail(first == name ? "two entries named \"" + name + "\""
                           : "entries \"" + first + "\" and \"" + name + "\" name the same file");
        return false;
      }
      items.push_back({i, *dest});
    }
    // Every refusal that can be known from the directory comes before the
    // first folder or byte is written.
    int64_t declared = 0;
    for (const auto& item : items) {
      const std::string why = archive.Unreadable(item.index);
      if (!why.empty()) {
        Fail("cannot extract " + archive.NameAt(item.index) + ": " + why);
        return false;
      }
      const auto st = archive.Stat(item.index);
      if (st && st->raw_size > 0) declared += st->raw_size;
    }
    if (max_unpacked > 0 && static_cast<uint64_t>(declared) > max_unpacked) {
      Fail(path + ": its entries declare " + std::to_string(declared) + " bytes unpacked, the release metadata allows " +
           std::to_string(max_unpacked));
      return false;
    }
    if (!EnoughSpace(declared)) return false;
    std::set<std::string> folders;
    for (const auto& item : items) folders.insert(fs::path(item.dest).parent_path().string());
    for (const auto& folder : folders) {
      std::error_code ec;
      std::vector<std::string> missing;
      for (fs::path p = folder; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        missing.push_back(p.string());
        if (p == p.parent_path()) break;
      }
      made_folders.insert(made_folders.end(), missing.rbegin(), missing.rend());
      fs::create_directories(folder, ec);
      if (ec) {
        Fail("cannot create " + folder + ": " + ec.message());
        return false;
      }
    }
    files_total = static_cast<int64_t>(items.size());
    return true;
  }

  // The target's file system must hold what the archive says it holds;
  // the reader refuses any entry that inflates past its declared size.
  bool EnoughSpace(int64_t declared) {
    std::error_code ec;
    // The target may not exist yet, while fs::space needs an existing path, so the nearest
    // existing ancestor is measured. The path is made absolute first, as a relative one could run
    // out of parents.
    fs::path probe = fs::absolute(save_dir, ec);
    while (!probe.empty() && !fs::exists(probe, ec) && probe != probe.parent_path()) probe = probe.parent_path();
    const fs::space_info space = fs::space(probe, ec);
    if (ec) return true;  // unknown: the writes themselves will tell
    // Files about to be replaced are not deducted, because each new file is written in full beside
    // the old one before the rename.
    if (static_cast<uintmax_t>(declared) <= space.available) return true;
    Fail("not enough space to extract " + path + ": its entries declare " + std::to_string(declared) +
         " bytes and " + probe.string() + " has " + std::to_string(space.available) + " free");
    return false;
  }

  // A failed extraction leaves no folder of its own behind empty.
  void RemoveMadeFolders() {
    // Innermost first: a parent can be removed only after its children are gone. A folder that
    // already holds a finished file stays.
    for (auto it = made_folders.rbegin(); it != made_folders.rend(); ++it) {
      std::error_code ec;
      fs::remove(*it, ec);  // only removes an empty folder
    }
  }

  // Writes one entry to a temporary name in the destination's own folder, hence on the same file
  // system, where rename can swap it in as one step. Every false return has gone through Fail.
  bool ExtractOne(ZipArchive& archive, const Item& item) {
    // Entry 3 bound for "/d/a.txt" is written as "/d/a.txt.~part3". A leftover of that name from
    // an interrupted run is emptied by O_TRUNC.
    const std::string part = item.dest + ".~part" + std::to_string(item.index);
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      Fail("cannot write " + item.dest + ": " + std::strerror(errno));
      return false;
    }
    std::string write_error;
    const bool read_ok = archive.Read(item.index, [&](const uint8_t* data, size_t size) {
      while (size > 0) {
        // write may accept fewer bytes than offered, so the loop moves on by what was taken and
        // offers the rest again.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          write_error = std::strerror(errno);
          return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
      }
      return !cancel.load(std::memory_order_relaxed);
    });
    // Closed on every path, also after a failed read. The result counts, since some file systems
    // report a write error only here.
    const bool closed = ::close(fd) == 0;
    // The short circuit keeps an incomplete file from being renamed over the destination.
    if (!read_ok || !closed || ::rename(part.c_str(), item.dest.c_str()) != 0) {
      // A write error goes first, as it is what made the callback stop the reader. errno has to be
      // turned into text before unlink, which may overwrite it.
      const std::string why = !write_error.empty() ? write_error
                              : !read_ok           ? "the entry cannot be read: " + archive.LastError()
                                                   : std::string(std::strerror(errno));
      ::unlink(part.c_str());
      Fail("cannot extract " + archive.NameAt(item.index) + ": " + why);
      return false;
    }
    return true;
  }

  void Work(ZipArchive& archive) {
    for (;;) {
      if (failed.load(std::memory_order_relaxed) || cancel.load(std::memory_order_relaxed)) return;
      // Claiming by an atomic counter gives each item to exactly one worker. With three items and
      // two workers, positions 0 to 2 are handed out and the claims 3 and 4 end the loops.
      const size_t k = next.fetch_add(1);
      if (k >= items.size()) return;
      if (!ExtractOne(archive, items[k])) return;
      files_done.fetch_add(1, std::memory_order_release);
    }
  }

  void Run() {
    auto opened = ZipArchive::OpenFile(path, false, true);
    if (!opened) {
      Fail("cannot open the archive: " + opened.error());
    } else if (const auto& archive = *opened; Plan(*archive)) {
      // Inflating and writing are independent per entry: a few readers, each
      // with its own handle on the archive, keep the disk and the cores busy.
      const size_t hw = std::max(1u, std::thread::hardware_concurrency());
      const size_t helpers = std::min<size_t>({3, hw - 1, items.size() > 8 ? items.size() / 8 : 0});
      // Handles are opened here, one after another: opening converts entry
      // times through the C library's time zone state, which is not
      // something to do from several threads at once.
      std::vector<std::unique_ptr<ZipArchive>> handles;
      for (size_t i = 0; i < helpers; ++i) {
        if (auto own = ZipArchive::OpenFile(path, false, true)) handles.push_back(std::move(*own));
      }
      std::vector<std::thread> threads;
      for (auto& handle : handles) threads.emplace_back([this, h = handle.get()] { Work(*h); });
      Work(*archive);
      for (auto& t : threads) t.join();
      if (cancel && !failed) Fail("cancelled");
    }
    ok = !failed.load();
    if (!ok) RemoveMadeFolders();
    finished.store(true, std::memory_order_release);
  }
};

}  // namespace

// On failure the path is looked at a second time, only to word the log: a directory, a file that
// does not open (errno), or else a read error.
std::optional<std::string> HotUpdateUtil::GetFileMD5(const std::string& filePath) {
  auto digest = Md5::EncodeFile(filePath);
  if (!digest) {
    std::error_code ec;
    std::string why = fs::is_directory(filePath, ec) ? "is a directory" : "";
    if (why.empty()) {
      std::ifstream probe(filePath, std::ios::binary);
      why = probe ? "read error" : std::strerror(errno);
    }
    Log::Error("计算文件(" + filePath + ")的md5失败:" + why);
    return std::nullopt;
  }
  // The digest is compared exactly in DoCheckFileMD5, so its letter case matters. The cast avoids
  // passing a negative char to toupper, which is undefined.
  for (char& c : *digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return digest;
}

Status HotUpdateUtil::DecompressNow(const std::string& path, const std::string& saveDir) {
  Extraction x;
  x.path = path;
  x.save_dir = saveDir;
  x.Run();
  if (!x.ok) return Status::Fail(x.error);
  return {};
}

namespace {
// Lives in the routine's frame, so destroying the routine midway tells the workers to stop. After
// a finished extraction the flag has no effect.
struct CancelExtraction {
  std::shared_ptr<Extraction> x;
  ~CancelExtraction() { x->cancel = true; }
};
}  // namespace

Routine HotUpdateUtil::DecompressInCo(std::string path, std::string saveDir,
                                      std::function<void(const Status&)> complete,
                                      std::function<void(float)> progress, uint64_t maxUnpacked) {
  auto x = std::make_shared<Extraction>();
  x->path = path;
  x->save_dir = saveDir;
  x->max_unpacked = maxUnpacked;
  CancelExtraction guard{x};
  if (!ThreadPool::Shared().Submit([x] { x->Run(); })) {
    x->error = "no worker thread";
    x->finished = true;
  }
  double last = Time::RealtimeSinceStartup();
  float reported = -1;
  while (!x->finished.load(std::memory_order_acquire)) {
    co_await NextFrame{};
    const double now = Time::RealtimeSinceStartup();
    if (progress && now - last > 0.2) {
      const int64_t total = x->files_total.load(std::memory_order_acquire);
      if (total > 0) {
        reported =
            static_cast<float>(x->files_done.load(std::memory_order_acquire)) / static_cast<float>(total);
        progress(reported);
      }
      last = now;
    }
  }
  // A fast extraction may end between two reports; a bar driven by them
  // still reaches its end.
  if (x->ok && progress && reported < 1.0f) progress(1.0f);
  if (!x->ok) Log::Error("DecompressInCo" + path + " error:" + x->error);
  if (complete) complete(x->ok ? Status() : Status::Fail(x->error));
  co_await NextFrame{};
}

namespace {

// One download of `url` into `path`. With `expect` (release metadata) it
// stops at the listed size, its digest is taken as the bytes arrive, and a
// file of another size or digest ends with 253, refused by name.
Routine DownloadChecked(std::string url, std::string path, std::optional<ReleaseFile> expect,
                        std::function<void(float)> progress, bool* ok, int* code) {
  HttpDownLoad download;
  const HotUpdateConfig& cfg = HotUpdateConfig::Instance();
  download.minBytesPerSecond = cfg.UpdateMinBytesPerSecond;
  download.lowSpeedWindowMs = static_cast<int>(cfg.UpdateProgressDeadlineSeconds * 1000);
  if (expect) {
    download.expectedSize = static_cast<int64_t>(expect->size);
    download.digestKind = expect->digest_kind;
  }
  *ok = false;
  *code = 0;
  std::function<void(bool, int)> onDone = [ok, code](bool success, int errorCode) {
    *ok = success;
    *code = errorCode;
  };
  co_await download.Start(url, path, std::move(onDone), std::move(progress));
  if (!expect) co_return;
  if (!*ok) {
    if (*code == HttpDownLoad::ErrorCode::E_DATA_ERROR) {
      // Not read past the signed size: refused like a forged file.
      SignedContent::Refuse(url, "its size is not the " + std::to_string(expect->size) +
                                     " bytes that the release metadata lists");
      *code = SignedContent::kSignatureRefused;
    }
    co_return;
  }
  // Hashed as it arrived; a file that was complete already is hashed now.
  if (!download.digest.empty()) {
    *ok = SignedContent::VerifyDigest(url, expect->size, download.digest);
  } else {
    std::function<void(bool)> onVerified = [ok](bool valid) { *ok = valid; };
    co_await SignedContent::VerifyFileInCo(path, url, std::move(onVerified));
  }
  if (!*ok) *code = SignedContent::kSignatureRefused;
}

}  // namespace

Routine HotUpdateUtil::DownloadSingleFile(std::string patchPath, std::string savePath, std::string md5Path,
                                          std::function<void(bool ok, int code)> totalCallback,
                                          std::function<void(float)> singleCallback) {
  bool refused = false;
  const auto expect = SignedContent::Expect(patchPath, &refused);
  if (refused) {  // not listed: not fetched
    if (totalCallback) totalCallback(false, SignedContent::kSignatureRefused);
    co_return;
  }
  std::error_code ec;
  const bool resumed = expect && fs::file_size(savePath, ec) > 0 && !ec;
  bool ok = false;
  int code = 0;
  std::function<void(float)> progress = singleCallback;
  co_await DownloadChecked(patchPath, savePath, expect, std::move(progress), &ok, &code);
  if (!ok && resumed && code == SignedContent::kSignatureRefused) {
    // A partial file that another server began need not be a prefix of
    // this one: fetched once more, whole.
    Log::Warning("http download: " + savePath + " was resumed from other bytes; downloading it again whole");
    fs::remove(savePath, ec);
    std::function<void(float)> again = singleCallback;
    co_await DownloadChecked(patchPath, savePath, expect, std::move(again), &ok, &code);
  }
  if (expect) {
    // The signed digest says more than the MD5 file beside the archive,
    // which comes from the same place: that second pass over the bytes and
    // its request are left out.
    if (totalCallback) totalCallback(ok, ok ? 0 : code);
    co_return;
  }
  if (!ok) {
    if (totalCallback) totalCallback(false, code);
    co_return;
  }
  co_await DoCheckFileMD5(savePath, md5Path, std::move(totalCallback));
}

namespace {
struct DigestJob {
  std::atomic<bool> done{false};
  std::optional<std::string> digest;  // published by `done`
  bool digest_done() const { return done.load(std::memory_order_acquire); }
};
}  // namespace

Routine HotUpdateUtil::DoCheckFileMD5(std::string savePath, std::string targetPath,
                                      std::function<void(bool ok, int code)> callback) {
  // Hashing a large archive and fetching its checksum text overlap, and
  // neither holds a frame.
  auto job = std::make_shared<DigestJob>();
  if (!ThreadPool::Shared().Submit([job, savePath] {
        job->digest = GetFileMD5(savePath);
        job->done.store(true, std::memory_order_release);
      })) {
    job->digest = GetFileMD5(savePath);
    job->done = true;
  }
  // The checksum text is as much fetched content as the archive: bounded,
  // and with update keys the listed file or nothing.
  const auto bound = UpdateFetch::BoundFor(targetPath, UpdateFetch::kTextCap);
  std::shared_ptr<WebRequestOperation> request;
  if (bound) {
    request = WebRequest::SendAsync(UpdateFetch::Options(targetPath, *bound, 5));
    co_await request;
  }
  auto hashed = [job] { return job->digest_done(); };
  WaitUntil digested(hashed);
  co_await digested;
  if (!bound) {
    if (callback) callback(false, SignedContent::kSignatureRefused);
    co_return;
  }
  const WebResponse& response = request->Response();
  if (!response.Ok()) {
    if (callback) callback(false, kMd5RequestFailed);
    co_return;
  }
  if (!SignedContent::VerifyText(response.body, targetPath)) {
    if (callback) callback(false, SignedContent::kSignatureRefused);
    co_return;
  }
  const std::string local = job->digest.value_or("");
  if (job->digest && response.body == local) {
    if (callback) callback(true, 0);
    co_return;
  }
  Log::Warning("`" + local + "`:`" + response.body + "`");
  if (callback) callback(false, kMd5Mismatch);
}

// True says that the call threw nothing, not that the user has completed the installation.
bool HotUpdateUtil::InstallAPK(const std::string& path) {
  try {
    const Android::JavaObject context = Android::CurrentApplicationContext();
    Android::ApkUtils::installApk(context, path);
    Log::Info("Install New Apk Ok");
    return true;
  } catch (const Android::JavaException& e) {
    Log::Error(std::string("Error Install APK:") + e.what() + " -- " + e.StackTrace());
  } catch (const std::exception& e) {
    Log::Error(std::string("Error Install APK:") + e.what() + " -- ");
  }
  return false;
}

bool HotUpdateUtil::UnZipFile(Cobalt::ZipLib::ZipFile& zipfile, const std::string& saveDir, bool& needHotUpdate) {
  needHotUpdate = false;
  // Must precede the dereference of internalZipFile below.
  if (!zipfile.IsOpen()) return false;
  ZipArchive& archive = *zipfile.internalZipFile;
  Extraction x;
  x.save_dir = saveDir;
  // Every name is checked (and every folder made) before the first write, so
  // a refused archive leaves nothing behind.
  if (!x.Plan(archive)) {
    Log::Warning(x.error);
    return false;
  }
  bool failed = false;
  // Goes on after a failed entry, so the log names each one that fails. Fail keeps only the first
  // reason while `failed` is set, hence the reset.
  for (const auto& item : x.items) {
    if (x.ExtractOne(archive, item)) continue;
    Log::Warning(x.error);
    x.failed = false;  // the next entry's reason is its own
    failed = true;
  }
  if (failed) {
    for (const auto& item : x.items) {
      std::error_code ec;
      if (fs::exists(item.dest, ec)) fs::remove(item.dest, ec);
      Log::Warning("解压失败,删除文件:" + archive.NameAt(item.index));
    }
    return false;
  }
  // Set only after a complete extraction; every earlier return leaves it false.
  needHotUpdate = zipfile.ExistDirectory("patch");
  return true;
}

void HotUpdateUtil::DecompressFile(const std::string& filePath, const std::function<void(bool, bool)>& callback) {
  bool extracted = false;
  bool needHotUpdate = false;
  {
    Cobalt::ZipLib::ZipFile zipfile(filePath, false);
    extracted = UnZipFile(zipfile, Application::PersistentDataPath(), needHotUpdate);
  }
  // Staging is tried only for a complete extraction that has the directory entry; `zipfile` is
  // already destroyed by then.
  const bool staged = extracted && needHotUpdate && PatchAndroidHotUpdate();
  if (callback) callback(extracted, staged);
}

bool HotUpdateUtil::PatchAndroidHotUpdate() {
  const std::string persistent = Application::PersistentDataPath();
  const std::string patchDir = persistent + "/patch";
  std::error_code ec;
  if (!fs::is_directory(patchDir, ec)) return false;
  Log::Info(std::string("Current Arch:") + Android::kLibraryArch);
  const std::string source = patchDir + "/lib/" + Android::kLibraryArch + "/" + Android::kMainLibraryFile;
  const std::string dest = patchDir + "/" + Android::kMainLibraryFile + ".new";
  if (fs::is_regular_file(source, ec)) {
    // copy_file without options refuses an existing target, so a library staged earlier has to go
    // first.
    fs::remove(dest, ec);
    fs::copy_file(source, dest, ec);
    if (ec) Log::Error("Hot update lib copy failed: " + ec.message());
    fs::remove_all(patchDir + "/lib", ec);
  }
  fs::remove_all(persistent + "/" + Android::kRuntimeCacheFolder, ec);
  Log::Info("Hot update lib finish");
  // Tells that a patch folder was present, even one that brought no library for this architecture.
  return true;
}

}  // namespace corvid::HotUpdate
