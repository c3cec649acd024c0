// The file watcher: saves, replacements and removals in a watched tree, also
// in folders made after the watch began, reported from its own thread.
#include "platform/io/file_watcher.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvid {
namespace {

namespace fs = std::filesystem;

// Collects events from the watcher's thread while the test thread waits for them. Both go through
// the mutex, since either may touch the list at any moment.
class Seen {
 public:
  void Add(const std::string& path, FileWatcher::Change change) {
    std::lock_guard lock(mutex_);
    events_.push_back((change == FileWatcher::Change::Written ? "written " : "removed ") + path);
  }
  // Waits (up to 5 s) for `event`, then forgets everything seen before it.
  bool WaitFor(const std::string& event) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      {
        // Held for the search only and released before the sleep, so that the watcher's thread can
        // add events in between.
        std::lock_guard lock(mutex_);
        for (size_t i = 0; i < events_.size(); ++i) {
          if (events_[i] != event) continue;
          // Drops the match along with what came before it, so a second wait for the same text
          // needs a new event.
          events_.erase(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
          return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> events_;
};

TEST(FileWatcherTest, ReportsSavesReplacementsAndRemovalsAlsoInNewFolders) {
  std::string pattern = (fs::temp_directory_path() / "corvid-watcher-XXXXXX").string();
  // mkdtemp writes the final name into the buffer it is given, so the pattern has to be a
  // modifiable string.
  const std::string root = ::mkdtemp(pattern.data());
  fs::create_directories(root + "/Game");
  Seen seen;
  FileWatcher watcher;
  const Status started =
      watcher.Start({root, root + "/missing"}, [&](const std::string& p, FileWatcher::Change c) { seen.Add(p, c); });
  ASSERT_TRUE(started) << started.error();
  // Counts root and root/Game. The missing folder neither fails the start nor is counted.
  EXPECT_EQ(watcher.WatchedFolders(), 2u);

  std::ofstream(root + "/Game/A.lua") << "a";
  EXPECT_TRUE(seen.WaitFor("written " + root + "/Game/A.lua"));
  std::ofstream(root + "/Game/B.tmp") << "b";
  fs::rename(root + "/Game/B.tmp", root + "/Game/A.lua");  // a safe save
  EXPECT_TRUE(seen.WaitFor("written " + root + "/Game/A.lua"));
  fs::create_directories(root + "/Game/New");
  // Waits up to about a second (500 times 2 ms) for the new folder to be watched before a file is
  // written into it.
  for (int i = 0; i < 500 && watcher.WatchedFolders() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  std::ofstream(root + "/Game/New/C.lua") << "c";
  EXPECT_TRUE(seen.WaitFor("written " + root + "/Game/New/C.lua"));
  // The file still exists under another name, but for its old path the move counts as a removal.
  fs::rename(root + "/Game/New/C.lua", root + "/Game/C.old");
  EXPECT_TRUE(seen.WaitFor("removed " + root + "/Game/New/C.lua"));
  fs::remove(root + "/Game/A.lua");
  EXPECT_TRUE(seen.WaitFor("removed " + root + "/Game/A.lua"));
  watcher.Stop();
  EXPECT_EQ(watcher.WatchedFolders(), 0u);
  fs::remove_all(root);
}

}  // namespace
}  // namespace corvid
