#pragma once
// Writes a new zip archive in one pass: entries are collected, then Commit
// writes "<path>.part" and renames it over `path`, so a failed or interrupted
// run never leaves a half archive. Stored entries stay uncompressed (bundles
// inside a package are read in place at their offset). Entry times are fixed,
// so the same entries give the same bytes. One thread at a time.
#include <memory>
#include <string>
#include <string_view>

namespace corvid {

class ZipWriter {
 public:
  explicit ZipWriter(std::string path);
  ~ZipWriter();  // discards what was not committed
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // False (see Error) when the archive could not be started or the entry added.
  bool AddFile(std::string_view name, const std::string& file_path, bool store = false);
  bool AddBytes(std::string_view name, std::string bytes, bool store = false);
  bool Commit();
  const std::string& Error() const { return error_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string path_;
  std::string error_;
};

}  // namespace corvid
