#pragma once
// ZipWriter: the engine layer's one writer of new zip archives (ZipArchive,
// beside it, reads them and edits them in place). Bundles, packages, patches
// and the tests' fixtures are written through it.
//
// Entries are collected, then Commit writes "<path>.part" and renames it over
// `path`, so a failed or interrupted run never leaves a half archive. Every
// name is checked when it is added (non-empty, UTF-8, no second entry of the
// same name), so a refusal comes before anything is written. The bytes depend
// on the entries alone: fixed times (1980-01-01 00:00) and attributes (a Unix
// file, mode 0644), the UTF-8 flag, one deflate level, and an entry is kept
// stored where deflate gains nothing. Stored entries can be aligned (their
// data starts at a multiple of `align` in the file, padded in the local
// header's extra field as Android's zipalign pads), so that a package's
// bundles and native libraries are read and mapped in place.
//
// With several threads (the publisher's mode), files are read and deflated on
// pool threads a bounded window ahead of the one thread that writes, in entry
// order; files above `stream_above` bytes are deflated as a stream, so memory
// stays bounded whatever the sizes. One ZipWriter is used by one thread.
#include <cstdint>
#include <memory>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace corvid {

class ZipWriter {
 public:
  struct Options {
    unsigned threads = 1;                    // 1: read and deflate on the caller's thread; 0: the hardware's
    uint64_t stream_above = uint64_t{64} << 20;
    int level = 9;                           // deflate level
    bool zip64 = true;                       // false: refuse what the classic form cannot hold (TooLarge, TooMany)
    bool unique_ignoring_case = false;       // refuse names that differ only in ASCII case
  };
  // What made a call fail; Error() has the text, naming the file or entry.
  enum class Fault { kNone, kName, kDuplicate, kRead, kWrite, kChanged, kTooMany, kTooLarge, kDeflate };

  explicit ZipWriter(std::string path);
  ZipWriter(std::string path, Options options);
  ~ZipWriter();  // removes what was not committed
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Adds an entry, read from `file_path` at Commit / from `bytes`. With
  // `store` it is kept uncompressed; `align` (a power of two, 0 or 1 for
  // none) applies to the entry once it is stored. False (see Error) when the
  // name is refused; nothing is added then.
  bool AddFile(std::string_view name, const std::string& file_path, bool store = false, uint32_t align = 0);
  bool AddBytes(std::string_view name, std::string bytes, bool store = false, uint32_t align = 0);
  // Every stored entry, whatever was asked for it, starts at a multiple of
  // `align` (zipalign's 4 for a package); an entry's own larger value wins.
  void AlignStored(uint32_t align) { align_stored_ = align; }

  bool Commit();
  const std::string& Error() const { return error_; }
  Fault LastFault() const { return fault_; }
  // The entries' uncompressed bytes, known after Commit.
  uint64_t TotalSize() const { return total_; }

 private:
  struct Pending {
    std::string name;
    std::string source;  // a file, or empty for `bytes`
    std::shared_ptr<const std::string> bytes;
    bool store = false;
    uint32_t align = 0;
  };
  bool Add(Pending entry);
  bool Refuse(Fault fault, std::string error);

  std::string path_;
  Options options_;
  uint32_t align_stored_ = 0;
  std::vector<Pending> entries_;
  std::map<std::string, std::string> names_;  // as compared (folded with unique_ignoring_case) -> as given
  std::string error_;
  Fault fault_ = Fault::kNone;
  uint64_t total_ = 0;
  bool committed_ = false;
};

}  // namespace corvid
