#pragma once
// Cobalt::ZipLib::ZipFile: the client's facade over a zip archive. Open from
// a file, bytes or a stream; list, read and export entries; add, replace and
// delete entries, each edit written back in one update of the archive.
//
// Failures follow the wrapper's model: an archive that cannot be opened
// leaves the object closed (IsOpen() false, a warning logged) and every call
// then answers none, false or nothing; only DeleteDirectory throws. One
// ZipFile is used by one thread at a time.
#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io/zip_archive.h"
#include "hotupdate/zip_path_util.h"
#include "platform/data/error.h"

namespace corvid::Cobalt::ZipLib {

// What a failing archive operation raises (DeleteDirectory only).
class ZipException : public Error {
 public:
  using Error::Error;
};

// Encodings for text written as an entry.
enum class TextEncoding { UTF8, ASCII, Unicode /* UTF-16LE */, BigEndianUnicode, UTF32 };

// One entry of an archive, copied out of it (stays valid after edits).
class ZipEntryInfo {
 public:
  ZipEntryInfo() = default;  // no entry
  explicit ZipEntryInfo(corvid::ZipEntryStat entry) : entry(std::move(entry)) {}

  std::optional<corvid::ZipEntryStat> entry;

  std::string Name() const { return entry ? entry->name : std::string(); }
  int64_t RawSize() const { return entry ? entry->raw_size : -1; }
  int64_t Size() const { return entry ? entry->size : -1; }
  bool IsFile() const { return entry && !entry->IsDirectory(); }
  bool IsDirectory() const { return entry && entry->IsDirectory(); }
  std::string Comment() const { return entry ? entry->comment : std::string(); }
  std::chrono::system_clock::time_point ModifiedTime() const {
    return std::chrono::system_clock::from_time_t(entry ? entry->modified : 0);
  }
  int64_t Index() const { return entry ? entry->index : -1; }
};

class ZipFile {
 public:
  // Content handed to the archive when an entry is written.
  class StreamDataSource {
   public:
    explicit StreamDataSource(std::istream& stream);  // not owned; read when written
    explicit StreamDataSource(std::vector<uint8_t> bytes);
    StreamDataSource(std::string_view text, TextEncoding encoding);
    ~StreamDataSource();
    StreamDataSource(StreamDataSource&&) noexcept;
    StreamDataSource& operator=(StreamDataSource&&) noexcept;

    std::istream& GetSource();

   private:
    std::unique_ptr<std::istream> owned_;
    std::istream* stream_ = nullptr;
  };

  // Opens the archive file at `path`; a missing file with `autoCreate`
  // becomes a new empty archive there.
  ZipFile(const std::string& path, bool autoCreate);
  explicit ZipFile(std::vector<uint8_t> fileBytes);
  explicit ZipFile(std::istream& stream);  // read whole; edits stay in memory
  ~ZipFile();
  ZipFile(const ZipFile&) = delete;
  ZipFile& operator=(const ZipFile&) = delete;

  void Dispose();
  bool IsOpen() const { return internalZipFile != nullptr; }

  int64_t Count() const;
  std::string Name() const;  // the archive's path; empty for one in memory
  ZipEntryInfo Item(int64_t index) const;
  ZipEntryInfo operator[](int64_t index) const { return Item(index); }

  std::optional<std::vector<uint8_t>> ReadFile(int64_t index) const;
  std::optional<std::vector<uint8_t>> ReadFile(std::string_view fileName) const;
  bool ExportFile(std::string_view fileName, std::ostream& stream) const;

  bool WriteFile(std::string_view fileName, std::istream& fileStream);
  bool WriteFile(std::string_view fileName, std::vector<uint8_t> fileBytes);
  bool WriteFile(std::string_view fileName, std::string_view fileContent, TextEncoding encoding);
  bool WriteFile(std::string_view fileName, StreamDataSource& source);
  bool DeleteFile(std::string_view fileName);

  std::optional<ZipEntryInfo> GetFileInfo(std::string_view fileName) const;
  bool ExistFile(std::string_view name) const;

  void ListFile(std::string_view path, const std::function<void(const ZipEntryInfo&)>& callbackFunc) const;
  std::vector<std::string> ListFile(std::string_view path, std::string_view format) const;

  bool AssureDirectory(std::string_view dirPath);
  bool ExistDirectory(std::string_view path) const;
  std::optional<ZipEntryInfo> GetPathInfo(std::string_view path) const;
  [[noreturn]] void DeleteDirectory(std::string_view path);

  static bool IsChildOrSelf(std::string_view path, std::string_view checkPath);
  // Text in `encoding` as bytes (unrepresentable characters become '?' in ASCII).
  static std::vector<uint8_t> Encode(std::string_view utf8, TextEncoding encoding);

  // The open archive (none when closed).
  std::unique_ptr<corvid::ZipArchive> internalZipFile;

 private:
  // The entry of exactly this (checked) name; none for none, "" or absent.
  std::optional<ZipEntryInfo> EntryNamed(const std::optional<std::string>& name) const;
};

}  // namespace corvid::Cobalt::ZipLib
