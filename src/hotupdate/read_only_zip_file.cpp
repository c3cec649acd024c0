/*
 * Holds a whole archive in memory and answers reads from it; the stream constructor only collects
 * the bytes for the other. A failed open leaves the pointer null, just as Dispose does, and the
 * reads test that first, so both states answer none.
 */
#include "hotupdate/read_only_zip_file.h"

#include <istream>
#include <iterator>

#include "platform/core/log.h"

namespace corvid::ZipLib {

ZipFile::ZipFile(std::istream& stream)
    : ZipFile(std::vector<uint8_t>(std::istreambuf_iterator<char>(stream),
                                   std::istreambuf_iterator<char>())) {}

ZipFile::ZipFile(std::vector<uint8_t> bytes) {
  auto opened = ZipArchive::OpenBytes(std::move(bytes), true);
  if (!opened) Log::Warning("ZipFile: cannot open archive: " + opened.error());
  internalZipFile = std::move(opened).value_or(nullptr);
}

ZipFile::~ZipFile() = default;

void ZipFile::Dispose() { internalZipFile.reset(); }

std::optional<std::vector<uint8_t>> ZipFile::ReadFile(int64_t index) const {
  return IsOpen() ? internalZipFile->ReadAll(index) : std::nullopt;
}

std::optional<std::vector<uint8_t>> ZipFile::ReadFile(std::string_view fileName) const {
  if (!IsOpen() || fileName.empty()) return std::nullopt;
  // Locate's result goes unchecked into the read by index, which answers none for -1.
  return ReadFile(internalZipFile->Locate(fileName, true));
}

}  // namespace corvid::ZipLib
