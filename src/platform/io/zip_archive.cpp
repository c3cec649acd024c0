/*
 * Reads and edits zip archives through libzip, from a whole file, a region of a file or a block of
 * memory. The Open functions set path_ or source_ and call Reopen, which fills za_; lookups and
 * reads then work on za_, mostly by entry index. An edit registers its change and calls Commit,
 * which closes the archive to write it and opens it again; if that opening fails, za_ stays null
 * and later calls report failure or nothing found. DataOffset goes past libzip and parses the zip
 * records itself. The free functions at the end check entry names and need no archive.
 */
#include "platform/io/zip_archive.h"

#include <sys/stat.h>

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

namespace corvid {

namespace {

std::string ErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

std::string ErrorText(zip_error_t* error) { return zip_error_strerror(error); }

// The end-of-central-directory record of an archive without entries: libzip
// never writes one itself (it removes the file instead), but an empty archive
// that was asked for has to exist on disk.
bool WriteEmptyArchive(const std::string& path) {
  // The bytes not listed are zero, which the record reads as no entries, an empty directory and no
  // comment.
  static const char kEmpty[22] = {'P', 'K', 5, 6};
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(kEmpty, sizeof kEmpty);
  return static_cast<bool>(out);
}

}  // namespace

Result<std::unique_ptr<ZipArchive>> ZipArchive::OpenFile(const std::string& path, bool create, bool read_only) {
  std::error_code ec;
  if (create && !read_only && !std::filesystem::exists(path, ec) && !WriteEmptyArchive(path)) {
    return Status::Fail("cannot create " + path);
  }
  std::unique_ptr<ZipArchive> archive(new ZipArchive);
  archive->path_ = path;
  archive->read_only_ = read_only;
  if (!archive->Reopen(false)) return Status::Fail(archive->last_error_);
  return archive;
}

Result<std::unique_ptr<ZipArchive>> ZipArchive::OpenRegion(const std::string& path, uint64_t offset,
                                                           uint64_t length) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    return Status::Fail("no such file: " + path);
  }
  std::unique_ptr<ZipArchive> archive(new ZipArchive);
  archive->read_only_ = true;
  zip_error_t zerr;
  zip_error_init(&zerr);
  archive->source_ = zip_source_file_create(path.c_str(), offset,
                                            length == 0 ? -1 : static_cast<zip_int64_t>(length), &zerr);
  if (!archive->source_) {
    Status failed = Status::Fail(path + ": " + ErrorText(&zerr));
    zip_error_fini(&zerr);
    return failed;
  }
  zip_error_fini(&zerr);
  if (!archive->Reopen(false)) return Status::Fail(path + ": " + archive->last_error_);
  archive->path_ = path;
  return archive;
}

Result<std::unique_ptr<ZipArchive>> ZipArchive::OpenBytes(std::vector<uint8_t> bytes, bool read_only) {
  if (bytes.empty()) return Status::Fail("no archive data");
  std::unique_ptr<ZipArchive> archive(new ZipArchive);
  archive->read_only_ = read_only;
  zip_error_t zerr;
  zip_error_init(&zerr);
  // libzip releases the original buffer itself once an edit replaces it, so
  // it must own a malloc'd copy (freep = 1) rather than borrow our vector.
  void* data = std::malloc(bytes.size());
  if (!data) return Status::Fail("out of memory");
  std::memcpy(data, bytes.data(), bytes.size());
  archive->source_ = zip_source_buffer_create(data, bytes.size(), 1, &zerr);
  if (!archive->source_) std::free(data);
  if (!archive->source_) {
    Status failed = Status::Fail(ErrorText(&zerr));
    zip_error_fini(&zerr);
    return failed;
  }
  zip_error_fini(&zerr);
  if (!archive->Reopen(false)) return Status::Fail(archive->last_error_);
  return archive;
}

// The archive handle goes first and drops its own reference to source_; then ours is released.
// zip_discard writes nothing, so edits reach storage through Commit.
ZipArchive::~ZipArchive() {
  if (za_) zip_discard(za_);
  if (source_) zip_source_free(source_);
}

// Opens za_ from source_ when there is one, else from path_, and sets last_error_ on failure. The
// caller must have closed or discarded an earlier za_, since the pointer is overwritten.
bool ZipArchive::Reopen(bool after_commit) {
  const int flags = read_only_ ? ZIP_RDONLY : 0;
  if (source_) {
    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_source_keep(source_);  // the archive takes one reference, we keep ours
    // Removing the last entry leaves a source without content, which libzip opens only with
    // ZIP_CREATE. Archives on a path do not need the flag, as Commit writes an empty archive for
    // them.
    za_ = zip_open_from_source(source_, flags | (after_commit ? ZIP_CREATE : 0), &zerr);
    if (!za_) {
      // A failed open takes no reference, so the one added above is given back.
      zip_source_free(source_);
      last_error_ = ErrorText(&zerr);
    }
    zip_error_fini(&zerr);
  } else {
    int code = 0;
    za_ = zip_open(path_.c_str(), flags, &code);
    if (!za_) last_error_ = ErrorText(code);
  }
  return za_ != nullptr;
}

// zip_close writes the pending change and frees the handle. When it fails the handle is still
// alive, so it is discarded together with the change and the archive is opened again; last_error_
// keeps the reason for the failed write unless that opening fails too. Indexes from before a
// commit may be stale: once entry 1 is deleted, the old index 2 becomes 1.
bool ZipArchive::Commit() {
  if (zip_close(za_) != 0) {
    last_error_ = zip_strerror(za_);
    zip_discard(za_);
    za_ = nullptr;
    Reopen(true);
    return false;
  }
  za_ = nullptr;
  std::error_code ec;
  if (!source_ && !std::filesystem::exists(path_, ec)) WriteEmptyArchive(path_);
  return Reopen(true);
}

int64_t ZipArchive::Count() const { return za_ ? zip_get_num_entries(za_, 0) : 0; }

int64_t ZipArchive::Locate(std::string_view name, bool ignore_case) const {
  if (!za_ || name.empty()) return -1;
  const std::string key(name);
  return zip_name_locate(za_, key.c_str(), ignore_case ? ZIP_FL_NOCASE : 0);
}

std::string ZipArchive::NameAt(int64_t index) const {
  if (!za_ || index < 0) return {};
  const char* name = zip_get_name(za_, static_cast<zip_uint64_t>(index), 0);
  return name ? name : std::string();
}

bool ZipArchive::IsSymlink(int64_t index) const {
  if (!za_ || index < 0) return false;
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(za_, static_cast<zip_uint64_t>(index), 0, &opsys, &attributes) != 0)
    return false;
  // Unix writers keep the file mode in the upper 16 bits: 0xA1FF0000 gives 0xA1FF, octal 120777,
  // whose type bits are S_IFLNK. With another system in opsys those bits cannot be read as a mode,
  // so the answer is false.
  return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// raw_size is the size after unpacking and size the packed one. Fields that libzip does not mark
// as valid keep the defaults of ZipEntryStat.
std::optional<ZipEntryStat> ZipArchive::Stat(int64_t index) const {
  if (!za_ || index < 0 || index >= Count()) return std::nullopt;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(za_, static_cast<zip_uint64_t>(index), 0, &st) != 0) return std::nullopt;
  ZipEntryStat out;
  out.index = index;
  if (st.valid & ZIP_STAT_NAME) out.name = st.name;
  if (st.valid & ZIP_STAT_SIZE) out.raw_size = static_cast<int64_t>(st.size);
  if (st.valid & ZIP_STAT_COMP_SIZE) out.size = static_cast<int64_t>(st.comp_size);
  if (st.valid & ZIP_STAT_MTIME) out.modified = st.mtime;
  // True when the bytes in the archive are the entry's bytes as they stand; DataOffset relies on
  // it. A stored entry that is encrypted does not qualify.
  out.stored = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_STORE &&
               !((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE);
  zip_uint32_t comment_length = 0;
  if (const char* c =
          zip_file_get_comment(za_, static_cast<zip_uint64_t>(index), &comment_length, 0)) {
    out.comment.assign(c, comment_length);
  }
  return out;
}

namespace {

std::string MethodName(zip_uint16_t method) {
  switch (method) {
    case ZIP_CM_STORE: return "store";
    case ZIP_CM_DEFLATE: return "deflate";
    case ZIP_CM_DEFLATE64: return "deflate64";
    case ZIP_CM_BZIP2: return "bzip2";
    case ZIP_CM_LZMA: return "lzma";
    case ZIP_CM_LZMA2: return "lzma2";
    case ZIP_CM_XZ: return "xz";
    case ZIP_CM_PPMD: return "ppmd";
    case ZIP_CM_IMPLODE: return "implode";
    case 93: return "zstd";
    default: return std::to_string(method);
  }
}

}  // namespace

// An empty result means that no obstacle was found in the directory data; the content itself is
// not read, so Read may still fail on damage. Encryption is tested before the method, so an entry
// with both reports encryption.
std::string ZipArchive::Unreadable(int64_t index) const {
  if (!za_ || index < 0 || index >= Count()) return "no such entry";
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(za_, static_cast<zip_uint64_t>(index), 0, &st) != 0) return zip_strerror(za_);
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) return "entry is encrypted";
  if ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0))
    return "compression method " + MethodName(st.comp_method) + " is not supported";
  return {};
}

// Unpacks one entry piece by piece into sink. A failure can come after sink has taken earlier
// pieces, so on false the caller has to discard them. The reason is left in last_error_.
bool ZipArchive::Read(int64_t index, const Sink& sink, size_t block) const {
  if (!za_ || index < 0 || index >= Count()) {
    last_error_ = "no such entry";
    return false;
  }
  zip_stat_t st;
  zip_stat_init(&st);
  const bool sized = zip_stat_index(za_, static_cast<zip_uint64_t>(index), 0, &st) == 0 &&
                     (st.valid & ZIP_STAT_SIZE);
  zip_file_t* file = zip_fopen_index(za_, static_cast<zip_uint64_t>(index), 0);
  if (!file) {
    last_error_ = Unreadable(index);
    if (last_error_.empty()) last_error_ = zip_strerror(za_);
    return false;
  }
  // No larger than the entry and one byte (so that a read past its declared
  // size shows), and not filled: bundles read thousands of small entries,
  // and a block each of 128 KiB, zeroed and past the allocator's mmap
  // threshold, cost more than their inflation.
  size_t size = std::max<size_t>(block, 1);
  // With a block of 131072, an entry of 500 bytes gets a buffer of 501. If it inflates further,
  // the first read can return 501, the total passes 500 and sink gets nothing.
  if (sized && st.size < size) size = static_cast<size_t>(st.size) + 1;
  const std::unique_ptr<uint8_t[]> buffer(new uint8_t[size]);
  bool ok = true;
  zip_uint64_t total = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(file, buffer.get(), size);
    if (n < 0) {
      last_error_ = zip_file_strerror(file);
      ok = false;
      break;
    }
    if (n == 0) break;
    total += static_cast<zip_uint64_t>(n);
    // The declared size is what callers planned space for; an entry that
    // inflates past it is damaged or hostile, and is not copied further.
    if (sized && total > st.size) {
      last_error_ = "entry inflates past its declared size of " + std::to_string(st.size) + " bytes";
      ok = false;
      break;
    }
    if (!sink(buffer.get(), static_cast<size_t>(n))) {
      last_error_ = "the copy was stopped";
      ok = false;
      break;
    }
  }
  if (zip_fclose(file) != 0 && ok) {
    last_error_ = zip_strerror(za_);
    ok = false;
  }
  return ok;
}

std::optional<std::vector<uint8_t>> ZipArchive::ReadAll(int64_t index, size_t block) const {
  auto st = Stat(index);
  if (!st || st->IsDirectory()) return std::nullopt;  // a directory holds no data
  std::vector<uint8_t> out;
  // The recorded size is only a hint: a damaged archive may claim anything.
  if (st->raw_size > 0) out.reserve(static_cast<size_t>(std::min<int64_t>(st->raw_size, 64 << 20)));
  const bool ok = Read(
      index,
      [&](const uint8_t* data, size_t size) {
        out.insert(out.end(), data, data + size);
        return true;
      },
      block);
  if (!ok) return std::nullopt;
  return out;
}

bool ZipArchive::AddFile(const std::string& name, std::vector<uint8_t> content) {
  if (!za_ || read_only_) return false;
  zip_error_t zerr;
  zip_error_init(&zerr);
  // `content` lives until Commit has written it.
  zip_source_t* src = zip_source_buffer_create(content.data(), content.size(), 0, &zerr);
  if (!src) {
    last_error_ = ErrorText(&zerr);
    zip_error_fini(&zerr);
    return false;
  }
  zip_error_fini(&zerr);
  // Replaces an entry of the same name. On success the archive owns src; on failure it does not,
  // so src is freed here.
  if (zip_file_add(za_, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
    last_error_ = zip_strerror(za_);
    zip_source_free(src);
    return false;
  }
  return Commit();
}

bool ZipArchive::AddDirectory(const std::string& name) {
  if (!za_ || read_only_) return false;
  std::string dir = name;
  // Zip marks a directory by a trailing slash, so "maps" is looked up and added as "maps/". One
  // that exists already counts as success without rewriting the archive.
  if (dir.empty() || dir.back() != '/') dir += '/';
  if (zip_name_locate(za_, dir.c_str(), 0) >= 0) return true;
  if (zip_dir_add(za_, dir.c_str(), ZIP_FL_ENC_UTF_8) < 0) {
    last_error_ = zip_strerror(za_);
    return false;
  }
  return Commit();
}

bool ZipArchive::Delete(int64_t index) {
  if (!za_ || read_only_ || index < 0 || index >= Count()) return false;
  if (zip_delete(za_, static_cast<zip_uint64_t>(index)) != 0) {
    last_error_ = zip_strerror(za_);
    return false;
  }
  return Commit();
}

namespace {

// Zip numbers are little-endian: bytes 34 12 give 0x1234. Putting them together byte by byte works
// at unaligned positions and whatever the host's byte order.
uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t U64(const unsigned char* p) { return U32(p) | (static_cast<uint64_t>(U32(p + 4)) << 32); }

bool ReadAt(std::FILE* f, uint64_t offset, void* out, size_t n) {
  if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  return std::fread(out, 1, n, f) == n;
}

// Where each entry's local header starts, from the central directory (libzip
// does not tell). Bounds-checked against the file; an unreadable directory
// gives an empty map and offsets are then simply not offered.
std::map<std::string, uint64_t, std::less<>> LocalHeaderOffsets(const std::string& path) {
  std::map<std::string, uint64_t, std::less<>> out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{f};
  if (fseeko(f, 0, SEEK_END) != 0) return out;
  const uint64_t size = static_cast<uint64_t>(ftello(f));
  if (size < 22) return out;
  // The record is 22 bytes plus a comment of at most 65535, so it must start within this tail. The
  // search runs backwards from the last place where 22 bytes fit.
  const uint64_t tail_size = std::min<uint64_t>(size, 22 + 65535);
  std::vector<unsigned char> tail(tail_size);
  if (!ReadAt(f, size - tail_size, tail.data(), tail_size)) return out;
  int64_t eocd = -1;
  for (int64_t i = static_cast<int64_t>(tail_size) - 22; i >= 0; --i) {
    if (U32(&tail[i]) == 0x06054b50) {
      eocd = i;
      break;
    }
  }
  if (eocd < 0) return out;
  uint64_t count = U16(&tail[eocd + 10]);
  uint64_t cd_size = U32(&tail[eocd + 12]);
  uint64_t cd_offset = U32(&tail[eocd + 16]);
  // A field at its maximum says that the real value is in the Zip64 record. A 20-byte locator
  // straight before the end record gives that record's position.
  if (count == 0xFFFF || cd_size == 0xFFFFFFFFu || cd_offset == 0xFFFFFFFFu) {
    const uint64_t eocd_abs = size - tail_size + static_cast<uint64_t>(eocd);
    unsigned char loc[20];
    unsigned char z64[56];
    if (eocd_abs < 20 || !ReadAt(f, eocd_abs - 20, loc, 20) || U32(loc) != 0x07064b50) return out;
    const uint64_t z64_offset = U64(loc + 8);
    if (z64_offset + 56 > size || !ReadAt(f, z64_offset, z64, 56) || U32(z64) != 0x06064b50) return out;
    count = U64(z64 + 32);
    cd_size = U64(z64 + 40);
    cd_offset = U64(z64 + 48);
  }
  // Compared by subtraction because cd_offset + cd_size could wrap. It also keeps the allocation
  // below within the file's size.
  if (cd_offset > size || cd_size > size - cd_offset) return out;
  std::vector<unsigned char> cd(cd_size);
  if (cd_size > 0 && !ReadAt(f, cd_offset, cd.data(), cd_size)) return out;
  size_t pos = 0;
  for (uint64_t n = 0; n < count; ++n) {
    // A broken or cut-off record ends the walk, and the entries collected before it stay. A count
    // that is too high ends here as well, when pos runs out of directory.
    if (pos + 46 > cd.size() || U32(&cd[pos]) != 0x02014b50) break;
    const unsigned char* h = &cd[pos];
    const size_t name_len = U16(h + 28), extra_len = U16(h + 30), comment_len = U16(h + 32);
    if (pos + 46 + name_len + extra_len + comment_len > cd.size()) break;
    uint64_t lho = U32(h + 42);
    if (lho == 0xFFFFFFFFu) {
      // Zip64 extra field: the 64-bit values follow in a fixed order, only
      // for the 32-bit fields that hold the marker.
      const unsigned char* e = h + 46 + name_len;
      size_t k = 0;
      while (k + 4 <= extra_len) {
        const uint16_t id = U16(e + k), len = U16(e + k + 2);
        if (k + 4 + len > extra_len) break;
        if (id == 0x0001) {
          // The order is raw size, packed size, header offset. If just the raw size holds the
          // marker beside the offset, at is 8 and the offset is read from bytes 8 to 15 of the
          // field's data.
          size_t at = 0;
          if (U32(h + 24) == 0xFFFFFFFFu) at += 8;
          if (U32(h + 20) == 0xFFFFFFFFu) at += 8;
          if (at + 8 <= len) lho = U64(e + k + 4 + at);
          break;
        }
        k += 4 + len;
      }
    }
    out.emplace(std::string(reinterpret_cast<const char*>(h + 46), name_len), lho);
    pos += 46 + name_len + extra_len + comment_len;
  }
  return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Bytes outside A to Z stay as they are, so UTF-8 sequences survive and the locale has no say.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Length of the UTF-8 sequence at s[i], or 0 when it is malformed.
size_t Utf8Length(std::string_view s, size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return 1;
  size_t n = 0;
  char32_t cp = 0;
  // C0 and C1 could only start overlong forms and F5 upwards would pass U+10FFFF, so they are no
  // lead bytes. For E2 82 AC, n is 3 and cp goes 2, 130, 8364, which is U+20AC.
  if (b >= 0xC2 && b <= 0xDF) n = 2, cp = b & 0x1F;
  else if (b >= 0xE0 && b <= 0xEF) n = 3, cp = b & 0x0F;
  else if (b >= 0xF0 && b <= 0xF4) n = 4, cp = b & 0x07;
  else return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

struct ZipArchive::Offsets {
  std::map<std::string, uint64_t, std::less<>> local_headers;
};

std::optional<uint64_t> ZipArchive::DataOffset(int64_t index) const {
  auto st = Stat(index);
  // Needs an entry stored as it stands, in a file opened as a whole: positions in a memory buffer
  // or a region would not be positions in path_.
  if (!st || !st->stored || path_.empty() || source_) return std::nullopt;
  if (!offsets_) offsets_ = std::make_unique<Offsets>(Offsets{LocalHeaderOffsets(path_)});
  // The map is keyed by the name bytes in the file, while Stat may return a name converted to
  // UTF-8. Where they differ nothing is found and no offset is offered.
  auto lh = offsets_->local_headers.find(st->name);
  if (lh == offsets_->local_headers.end()) return std::nullopt;
  std::FILE* f = std::fopen(path_.c_str(), "rb");
  if (f == nullptr) return std::nullopt;
  unsigned char h[30];
  const bool ok = ReadAt(f, lh->second, h, 30) && U32(h) == 0x04034b50 && fseeko(f, 0, SEEK_END) == 0;
  const uint64_t file_size = ok ? static_cast<uint64_t>(ftello(f)) : 0;
  std::fclose(f);
  if (!ok) return std::nullopt;
  // The local header is 30 bytes, then its own name and extra field, whose length may differ from
  // the central one. Header at 1000, name 9, extra 4: the data starts at 1043.
  const uint64_t offset = lh->second + 30 + U16(h + 26) + U16(h + 28);
  // A reader at this offset must find the whole entry inside the file.
  const uint64_t size = st->raw_size > 0 ? static_cast<uint64_t>(st->raw_size) : 0;
  if (offset > file_size || size > file_size - offset) return std::nullopt;
  return offset;
}

// Returns the earlier name and the later one that collides with it. With ignore_case, "Data/a.txt"
// and "data/A.TXT" share the key "data/a.txt".
std::optional<std::pair<std::string, std::string>> ZipArchive::FindDuplicate(bool ignore_case) const {
  std::map<std::string, std::string> seen;  // key -> the name first seen with it
  const int64_t count = Count();
  for (int64_t i = 0; i < count; ++i) {
    std::string name = NameAt(i);
    std::string key = name;
    if (ignore_case) std::transform(key.begin(), key.end(), key.begin(), AsciiLower);
    auto [it, fresh] = seen.emplace(std::move(key), name);
    if (!fresh) return std::make_pair(it->second, std::move(name));
  }
  return std::nullopt;
}

// Turns an entry name into a relative path with forward slashes, or none. "a\b/./c" gives "a/b/c";
// "../a", "/a", "a//b" and "dir/" are refused, the last three because they hold an empty part.
std::optional<std::string> ZipEntryPath(std::string_view name) {
  const std::string_view trimmed = TrimBlanks(name);
  if (trimmed.empty()) return std::nullopt;
  std::string out;
  out.reserve(name.size());
  size_t start = 0;
  for (;;) {
    size_t end = start;
    while (end < name.size() && name[end] != '/' && name[end] != '\\') ++end;
    const std::string_view raw = name.substr(start, end - start);
    const std::string_view part = TrimBlanks(raw);
    // Tested without its blanks, so " .. " is refused as well, while an accepted part is added
    // with its blanks kept.
    if (part.empty() || part == "..") return std::nullopt;
    if (part != ".") {
      if (!out.empty()) out += '/';
      out += raw;
    }
    if (end == name.size()) break;
    start = end + 1;
  }
  if (out.empty()) return std::nullopt;  // "." or "./.": no file
  return out;
}

bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t n = Utf8Length(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string PrintableName(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const size_t n = Utf8Length(text, i);
    if (n > 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      // One byte is consumed, so the next is judged afresh: the bytes E2 82 41 come out as
      // \xE2\x82A.
      const auto b = static_cast<unsigned char>(text[i++]);
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

}  // namespace corvid
