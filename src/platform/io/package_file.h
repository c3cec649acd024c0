#pragma once
// The installed package. On Android and iOS it is a zip file (an APK) in which
// entry "assets/" + P is the streaming-assets file P and bundle entries are
// stored uncompressed, so that bundles load straight from the package at a byte
// offset. On desktop platforms it is the plain streaming-assets folder.
// Thread-safe: reads of different entries may run on different threads.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/error.h"

namespace corvid {

class PackageFile {
 public:
  struct Entry {
    std::string name;        // full entry name inside the zip ("assets/a/b.bundle")
    uint64_t size = 0;       // uncompressed
    uint64_t compressed_size = 0;
    bool stored = false;     // uncompressed in the file
  };
  // Where a streaming-assets file lives: `path` (the package or the plain
  // file) and, for a stored entry, the byte offset of its data in it.
  struct Location {
    std::string path;
    uint64_t offset = 0;
    uint64_t size = 0;
    bool stored = true;  // false: compressed, read it with ReadStreaming
  };

  // A failure, with the reason, when the file is not a readable zip.
  static Result<std::shared_ptr<PackageFile>> OpenZip(const std::string& path);
  static std::shared_ptr<PackageFile> OpenFolder(const std::string& folder);

  // The package the host installed (null until set).
  static std::shared_ptr<PackageFile> Installed();
  static void SetInstalled(std::shared_ptr<PackageFile> package);

  ~PackageFile();
  bool IsZip() const;
  const std::string& Path() const { return path_; }

  // Streaming-assets files by their path P ("client.json", "a/b.bundle").
  bool ExistsStreaming(std::string_view p) const;
  std::optional<std::string> ReadStreaming(std::string_view p) const;
  std::optional<Location> LocateStreaming(std::string_view p) const;
  // Every streaming-assets path, sorted.
  std::vector<std::string> ListStreaming() const;

  // Raw zip entries (empty for a folder).
  std::vector<Entry> Entries() const;
  std::optional<std::string> ReadEntry(std::string_view name) const;
  // Offset of a stored entry's data; none for a compressed or missing entry.
  std::optional<uint64_t> DataOffset(std::string_view name) const;

 private:
  struct Impl;
  PackageFile();
  std::string path_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvid
