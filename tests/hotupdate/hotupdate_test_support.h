/*
 * Backs tests that need real files: TempDir::File only joins a name to the folder, and WriteFile
 * creates the folders in between, so nested paths work at once.
 */
#pragma once
// Small helpers of the hot-update tests: a temporary folder that removes
// itself, and whole-file reads and writes.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace corvid::test {

class TempDir {
 public:
  TempDir() {
    // mkdtemp fills in the six X in place, so it needs a writable buffer.
    std::string tmpl = (std::filesystem::temp_directory_path() / "corvid-hu-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would remove the folder while the other object still uses it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  // A missing file reads as empty.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string ReadText(const std::string& path) {
  auto b = ReadFile(path);
  return {b.begin(), b.end()};
}

}  // namespace corvid::test
