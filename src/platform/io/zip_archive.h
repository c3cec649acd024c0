#pragma once
// ZipArchive: the engine layer's one zip reader, over libzip. The update's
// zip facades and extractor, asset bundles, the installed package and the
// workbook reader all read archives through it (ZipWriter, beside it, writes
// new ones). libzip stays out of this header.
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
#include <utility>
#include <vector>

#include "platform/data/error.h"

struct zip;
struct zip_source;

namespace corvid {

struct ZipEntryStat {
  std::string name;
  int64_t index = -1;
  int64_t raw_size = -1;  // uncompressed; -1 when the archive does not record it
  int64_t size = -1;      // compressed; -1 when not recorded
  std::time_t modified = 0;
  std::string comment;
  bool stored = false;  // kept uncompressed and unencrypted: its bytes lie in the file as they are
  bool IsDirectory() const { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }
};

class ZipArchive {
 public:
  // Receives the entry's content block by block; returning false stops the copy.
  using Sink = std::function<bool(const uint8_t* data, size_t size)>;

  // Opens the archive at `path`; with `create`, a missing file becomes a new
  // empty archive written at once. Each opener fails with the reason.
  static Result<std::unique_ptr<ZipArchive>> OpenFile(const std::string& path, bool create, bool read_only);
  // Opens, read-only, the archive that fills `length` bytes of `path` from
  // `offset` (0: to the end), such as a bundle stored inside a package.
  static Result<std::unique_ptr<ZipArchive>> OpenRegion(const std::string& path, uint64_t offset, uint64_t length);
  // Opens an archive held in memory; edits rewrite the buffer.
  static Result<std::unique_ptr<ZipArchive>> OpenBytes(std::vector<uint8_t> bytes, bool read_only);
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
  // Two entries whose names are equal (ignoring ASCII case with
  // `ignore_case`), as "first" and "second"; none when every name is unique.
  // Readers that take names as keys refuse such archives: which copy would
  // win depends on the reader.
  std::optional<std::pair<std::string, std::string>> FindDuplicate(bool ignore_case) const;
  // Where the data of stored entry `index` starts in the archive's file, read
  // from its central directory and local header; none for a compressed entry,
  // an archive held in memory or a directory that does not add up.
  std::optional<uint64_t> DataOffset(int64_t index) const;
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

  struct Offsets;
  zip* za_ = nullptr;
  mutable std::unique_ptr<Offsets> offsets_;  // local header offsets, read on first use
  zip_source* source_ = nullptr;  // our own reference, kept across commits
  std::string path_;
  bool read_only_ = false;
  mutable std::string last_error_;  // reads report through it too
};

// The relative "/"-separated path that entry `name` stands for: "\" read
// as "/" and "." parts dropped ("./a/./b" is "a/b", as unzip extracts it).
// None when it would leave the folder it is extracted into or names no file:
// empty, absolute, an empty part ("a//b") or a ".." part (parts trimmed of
// blanks before they are judged).
std::optional<std::string> ZipEntryPath(std::string_view name);

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates);
// zip entries carry their names with the UTF-8 flag.
bool IsUtf8(std::string_view text);
// `text` for a message: bytes that are not UTF-8 written as \xHH.
std::string PrintableName(std::string_view text);

}  // namespace corvid
