#pragma once
// Archives, digests and frame stepping for the patch, package and selector
// tests. Archives are real zip files: written by the zip wrapper, or by
// Python's zipfile where an entry needs Unix attributes (a symbolic link).
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "boot/md5.h"
#include "platform/io/zip_archive.h"
#include "support/temp_dir.h"
#include "platform/core/engine_loop.h"

namespace corvid::test {

using ZipEntries = std::vector<std::pair<std::string, std::string>>;

// Entries in order; a name ending in "/" is a directory entry. No name checks,
// so hostile names can be written.
inline void MakeZip(const std::string& path, const ZipEntries& entries) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::filesystem::remove(path);
  auto opened = ZipArchive::OpenFile(path, true, false);
  ASSERT_TRUE(opened) << path << ": " << opened.error();
  auto& zip = *opened;
  for (const auto& [name, content] : entries) {
    if (!name.empty() && name.back() == '/') ASSERT_TRUE(zip->AddDirectory(name));
    else ASSERT_TRUE(zip->AddFile(name, std::vector<uint8_t>(content.begin(), content.end())));
  }
}

inline std::string MakeZipBytes(const ZipEntries& entries) {
  TempDir dir;
  MakeZip(dir.File("a.zip"), entries);
  return ReadText(dir.File("a.zip"));
}

// An archive with one file entry and one symbolic-link entry.
inline void MakeZipWithSymlink(const std::string& path, const std::string& file, const std::string& link,
                               const std::string& target) {
  const std::string script =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
      "z.writestr(sys.argv[2], 'file')\n"
      "i = zipfile.ZipInfo(sys.argv[3])\n"
      "i.create_system = 3\n"
      "i.external_attr = 0o120777 << 16\n"
      "z.writestr(i, sys.argv[4])\n"
      "z.close()\n";
  TempDir dir;
  WriteFile(dir.File("make.py"), script);
  const std::string command =
      "python3 '" + dir.File("make.py") + "' '" + path + "' '" + file + "' '" + link + "' '" + target + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

inline std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
inline std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
inline std::string UpperMd5File(const std::string& path) { return Upper(Md5::EncodeFile(path).value_or("")); }

// Steps 50 ms frames (paced by real time, so that workers progress) until
// `done` or 20 s.
inline void StepUntil(EngineLoop& engine, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    engine.Step(0.05);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace corvid::test
