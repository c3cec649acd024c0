/*
 * Gives each test its own directory, made on construction and deleted on destruction. The name
 * joins the process id and a counter, so neither parallel test processes nor two folders in one
 * test share a path.
 */
#pragma once
// A fresh temporary folder for one test, removed with everything in it.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace corvid {

class TestFolder {
 public:
  TestFolder() {
    static std::atomic<int> counter{0};
    root_ = std::filesystem::temp_directory_path() /
            ("corvid_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    // Process ids are reused, so a run that died may have left this name behind.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  ~TestFolder() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(root_, ec);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  std::string Root() const { return root_.string(); }
  std::string Path(const std::string& relative) const { return (root_ / relative).string(); }

 private:
  std::filesystem::path root_;
};

}  // namespace corvid
