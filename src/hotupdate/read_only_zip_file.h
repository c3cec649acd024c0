#pragma once
// ZipLib::ZipFile: the read-only archive facade of the workbook reader. Reads
// entries by index or by name ignoring case; nothing is ever written. An
// archive that cannot be opened leaves it closed and every read answers none.
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/io/zip_archive.h"

namespace corvid::ZipLib {

class ZipFile {
 public:
  explicit ZipFile(std::istream& stream);  // read whole into memory
  explicit ZipFile(std::vector<uint8_t> bytes);
  ~ZipFile();
  ZipFile(const ZipFile&) = delete;
  ZipFile& operator=(const ZipFile&) = delete;

  bool IsOpen() const { return internalZipFile != nullptr; }
  int64_t Count() const { return IsOpen() ? internalZipFile->Count() : 0; }

  // None for -1, a missing entry, a directory or a damaged entry.
  std::optional<std::vector<uint8_t>> ReadFile(int64_t index) const;
  // The entry whose name equals `fileName` ignoring case (no name check);
  // none for an empty name.
  std::optional<std::vector<uint8_t>> ReadFile(std::string_view fileName) const;
  void Dispose();

  std::unique_ptr<ZipArchive> internalZipFile;
};

}  // namespace corvid::ZipLib
