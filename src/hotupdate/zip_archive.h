#pragma once
// ZipArchive: the one owner of a libzip archive behind both zip facades
// (Cobalt::ZipLib::ZipFile and the read-only ZipLib::ZipFile) and the
// extractor. libzip stays out of this header.
//
// Every edit is committed at once: the archive is written back to its file
// (or buffer) and reopened, so indexes and counts always describe what is
// stored. One ZipArchive is used by one thread at a time; several ZipArchives
// may read the same file from different threads.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct zip;
struct zip_source;

namespace corvid::ZipLib {

struct ZipEntryStat {
  std::string name;
  int64_t index = -1;
  int64_t raw_size = -1;  // uncompressed; -1 when the archive does not record it
  int64_t size = -1;      // compressed; -1 when not recorded
  std::time_t modified = 0;
  std::string comment;
  bool IsDirectory() const { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }
};

class ZipArchive {
 public:
  // Receives the entry's content block by block; returning false stops the copy.
  using Sink = std::function<bool(const uint8_t* data, size_t size)>;

  // Opens the archive at `path`; with `create`, a missing file becomes a new
  // empty archive written at once. None (with `error` filled) on failure.
  static std::unique_ptr<ZipArchive> OpenFile(const std::string& path, bool create, bool read_only,
                                              std::string* error = nullptr);
  // Opens an archive held in memory; edits rewrite the buffer.
  static std::unique_ptr<ZipArchive> OpenBytes(std::vector<uint8_t> bytes, bool read_only,
                                               std::string* error = nullptr);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  const std::string& Path() const { return path_; }
  int64_t Count() const;
  // Index of the entry named `name`, or -1.
  int64_t Locate(std::string_view name, bool ignore_case) const;
  std::optional<ZipEntryStat> Stat(int64_t index) const;
  // Name of entry `index` without the rest of its record (empty when absent).
  std::string NameAt(int64_t index) const;
  // The entry was stored as a symbolic link (Unix attributes); extraction
  // refuses such entries, whose content is a link target, not a file.
  bool IsSymlink(int64_t index) const;

  // Streams the content of entry `index` into `sink` in blocks of `block`
  // bytes. False when the entry is missing, cannot be read (damaged,
  // encrypted, bad checksum, an unsupported method, more bytes than its
  // declared size) or the sink stopped; LastError() then says why.
  bool Read(int64_t index, const Sink& sink, size_t block = 128 * 1024) const;
  // The whole content of a file entry; none for a directory or as above.
  std::optional<std::vector<uint8_t>> ReadAll(int64_t index, size_t block = 128 * 1024) const;

  // Edits, each written back before returning. False (and nothing changed)
  // on failure; the reason goes to LastError().
  bool AddFile(const std::string& name, std::vector<uint8_t> content);
  bool AddDirectory(const std::string& name);
  bool Delete(int64_t index);

  const std::string& LastError() const { return last_error_; }
  // Why entry `index` cannot be opened for reading ("entry is encrypted",
  // "compression method lzma is not supported"); empty when it can.
  std::string Unreadable(int64_t index) const;

 private:
  ZipArchive() = default;
  // After a commit that removed every entry the buffer is empty, which
  // libzip only opens as a new archive.
  bool Reopen(bool after_commit);
  bool Commit();

  zip* za_ = nullptr;
  zip_source* source_ = nullptr;  // our own reference, kept across commits
  std::string path_;
  bool read_only_ = false;
  mutable std::string last_error_;  // reads report through it too
};

}  // namespace corvid::ZipLib
