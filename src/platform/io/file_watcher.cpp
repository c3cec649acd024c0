/*
 * Turns inotify events on folder trees into callbacks with a full path and a kind of change. Start
 * opens the descriptors, adds the watches and then launches the thread, which sleeps in poll until
 * an event or a wake-up comes. Stop wakes and joins that thread before it closes anything. The map
 * from watch descriptor to folder is shared under a mutex, because an event names only the file
 * within its folder.
 */
#include "platform/io/file_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace corvid {

namespace fs = std::filesystem;

namespace {
// IN_CREATE serves only to notice new folders; a new file is reported once it is closed after
// writing. IN_ONLYDIR makes the watch fail on anything but a folder.
constexpr uint32_t kFolderMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_CREATE |
                                 IN_DELETE_SELF | IN_ONLYDIR;
}  // namespace

struct FileWatcher::Impl {
  int inotify = -1;
  int wake = -1;  // an eventfd that Stop writes to end the thread's poll
  std::thread thread;
  Callback callback;
  mutable std::mutex mutex;                   // folders: the thread adds new ones
  std::unordered_map<int, std::string> folders;  // watch descriptor -> folder

  void Watch(const std::string& folder) {
    const int wd = ::inotify_add_watch(inotify, folder.c_str(), kFolderMask);
    if (wd < 0) return;
    std::lock_guard lock(mutex);
    // inotify gives the same descriptor for a folder it already watches, so watching one twice
    // replaces the entry.
    folders[wd] = folder;
  }
  void WatchTree(const std::string& root) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return;
    // Watched before it is listed, so a subfolder made directly in it meanwhile is either listed
    // or reported as an event.
    Watch(root);
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) Watch(it->path().generic_string());
    }
  }
  void Run() {
    alignas(inotify_event) char buffer[16 * 1024];
    pollfd fds[2] = {{inotify, POLLIN, 0}, {wake, POLLIN, 0}};
    for (;;) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents) return;
      const ssize_t n = ::read(inotify, buffer, sizeof buffer);
      if (n <= 0) {
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return;
      }
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        // Advances before any continue below, or the loop would stay on one event. The header is
        // 16 bytes, so a name field of 16 makes a step of 32.
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        std::string folder;
        {
          std::lock_guard lock(mutex);
          auto it = folders.find(e->wd);
          if (it == folders.end()) continue;
          // Copied so that the lock is released before WatchTree, which takes the same mutex in
          // Watch and would deadlock, and before the callback.
          folder = it->second;
          if (e->mask & (IN_DELETE_SELF | IN_IGNORED)) {
            folders.erase(it);
            continue;
          }
        }
        if (e->len == 0) continue;
        const std::string path = folder + "/" + e->name;
        if (e->mask & IN_ISDIR) {
          if (e->mask & (IN_CREATE | IN_MOVED_TO)) WatchTree(path);
          continue;
        }
        if (e->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) callback(path, Change::Written);
        else if (e->mask & (IN_DELETE | IN_MOVED_FROM)) callback(path, Change::Removed);
      }
    }
  }
};

FileWatcher::FileWatcher() : impl_(std::make_unique<Impl>()) {}

FileWatcher::~FileWatcher() { Stop(); }

Status FileWatcher::Start(const std::vector<std::string>& roots, Callback callback) {
  Stop();
  impl_->inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  impl_->wake = ::eventfd(0, EFD_CLOEXEC);
  if (impl_->inotify < 0 || impl_->wake < 0) {
    // Built before Stop, whose close calls may change errno.
    Status failed = Status::Fail(std::string("inotify: ") + std::strerror(errno));
    Stop();
    return failed;
  }
  impl_->callback = std::move(callback);
  for (const auto& root : roots) impl_->WatchTree(root);
  // The thread starts last, so it finds the callback and the descriptors already set.
  impl_->thread = std::thread([impl = impl_.get()] { impl->Run(); });
  return {};
}

void FileWatcher::Stop() {
  if (impl_->thread.joinable()) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(impl_->wake, &one, sizeof one);
    impl_->thread.join();
  }
  if (impl_->inotify >= 0) ::close(impl_->inotify);
  if (impl_->wake >= 0) ::close(impl_->wake);
  impl_->inotify = impl_->wake = -1;
  std::lock_guard lock(impl_->mutex);
  impl_->folders.clear();
}

size_t FileWatcher::WatchedFolders() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->folders.size();
}

}  // namespace corvid
