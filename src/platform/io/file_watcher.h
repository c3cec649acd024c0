#pragma once
// Watches folder trees for files that are written, replaced or removed, as
// a development host needs for live reload (inotify). One thread of the
// watcher's own sleeps until the kernel reports something; nothing is
// polled. Folders made later inside a watched tree are watched as well.
//
// The callback runs on the watcher's thread: it must only hand the event on
// (to GameThreadQueue::Dispatch, for instance). Start and Stop from one thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/error.h"

namespace corvid {

class FileWatcher {
 public:
  enum class Change {
    Written,  // closed after writing, or renamed into place (an editor's safe save)
    Removed,  // deleted, or renamed away
  };
  using Callback = std::function<void(const std::string& path, Change change)>;

  FileWatcher();
  ~FileWatcher();  // stops
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;

  // Watches every folder below each of `roots` (missing roots are skipped).
  // A failure, with the reason, when inotify cannot be had.
  Status Start(const std::vector<std::string>& roots, Callback callback);
  void Stop();
  // The number of folders watched.
  size_t WatchedFolders() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvid
