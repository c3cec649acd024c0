/*
 * Keeps one libzip handle open on a file or on a buffer in memory, and serves lookups, reads and
 * edits by entry index. Opening builds the object first and then calls Reopen, which uses the
 * buffer when source_ is set and the path otherwise. An edit registers its change with libzip and
 * goes straight to Commit, which closes the archive to write it and calls Reopen, so an edit
 * replaces za_ with a new handle. When a reopen fails za_ stays null, and lookups, reads and edits
 * test for that first.
 */
#include "hotupdate/zip_archive.h"

#include <sys/stat.h>

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace corvid::ZipLib {

namespace {

// The text is copied into a string before zip_error_fini, which may release the memory it points
// to.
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
  static const char kEmpty[22] = {'P', 'K', 5, 6};
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(kEmpty, sizeof kEmpty);
  return static_cast<bool>(out);
}

}  // namespace

std::unique_ptr<ZipArchive> ZipArchive::OpenFile(const std::string& path, bool create,
                                                  bool read_only, std::string* error) {
  std::error_code ec;
  // read_only wins over create: a missing file is then not made, and the open below fails.
  if (create && !read_only && !std::filesystem::exists(path, ec) && !WriteEmptyArchive(path)) {
    if (error) *error = "cannot create " + path;
    return nullptr;
  }
  std::unique_ptr<ZipArchive> archive(new ZipArchive);
  archive->path_ = path;
  archive->read_only_ = read_only;
  if (!archive->Reopen(false)) {
    if (error) *error = archive->last_error_;
    return nullptr;
  }
  return archive;
}

std::unique_ptr<ZipArchive> ZipArchive::OpenBytes(std::vector<uint8_t> bytes, bool read_only,
                                                  std::string* error) {
  // Refused before the malloc: for size 0 it may return null, which would read as out of memory.
  if (bytes.empty()) {
    if (error) *error = "no archive data";
    return nullptr;
  }
  std::unique_ptr<ZipArchive> archive(new ZipArchive);
  archive->read_only_ = read_only;
  zip_error_t zerr;
  zip_error_init(&zerr);
  // libzip releases the original buffer itself once an edit replaces it, so
  // it must own a malloc'd copy (freep = 1) rather than borrow our vector.
  void* data = std::malloc(bytes.size());
  if (!data) {
    if (error) *error = "out of memory";
    return nullptr;
  }
  std::memcpy(data, bytes.data(), bytes.size());
  // With freep = 1 the source frees `data` itself, but only once it exists; when creation fails
  // the buffer is still ours, hence the free below.
  archive->source_ = zip_source_buffer_create(data, bytes.size(), 1, &zerr);
  if (!archive->source_) std::free(data);
  if (!archive->source_) {
    if (error) *error = ErrorText(&zerr);
    zip_error_fini(&zerr);
    return nullptr;
  }
  zip_error_fini(&zerr);
  if (!archive->Reopen(false)) {
    if (error) *error = archive->last_error_;
    return nullptr;
  }
  return archive;
}

// zip_discard drops the handle without writing, which loses no finished edit since Commit has
// already stored it. It gives up the archive's reference to the source; zip_source_free then gives
// up ours.
ZipArchive::~ZipArchive() {
  if (za_) zip_discard(za_);
  if (source_) zip_source_free(source_);
}

// Expects the old handle to be closed or discarded already, since za_ is simply overwritten. On
// failure za_ is null and last_error_ holds the reason.
bool ZipArchive::Reopen(bool after_commit) {
  const int flags = read_only_ ? ZIP_RDONLY : 0;
  if (source_) {
    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_source_keep(source_);  // the archive takes one reference, we keep ours
    za_ = zip_open_from_source(source_, flags | (after_commit ? ZIP_CREATE : 0), &zerr);
    if (!za_) {
      // A failed open does not take over the reference added above, so it is given back here;
      // source_ keeps its own.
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

bool ZipArchive::Commit() {
  // A failed zip_close leaves the handle open with its pending change. The message is copied
  // before the discard destroys it, then the archive is reopened as last stored; the edit still
  // reports false when that reopen works.
  if (zip_close(za_) != 0) {
    last_error_ = zip_strerror(za_);
    zip_discard(za_);
    za_ = nullptr;
    Reopen(true);
    return false;
  }
  za_ = nullptr;
  std::error_code ec;
  // libzip deletes the file when its last entry goes. An empty archive is put back so that the
  // reopen, which passes no ZIP_CREATE for a path, finds a file.
  if (!source_ && !std::filesystem::exists(path_, ec)) WriteEmptyArchive(path_);
  return Reopen(true);
}

int64_t ZipArchive::Count() const { return za_ ? zip_get_num_entries(za_, 0) : 0; }

// The name is copied because a string_view need not end in a null byte, which libzip expects. A
// miss gives -1, which Stat, Read and Delete reject, so callers can pass the result on unchecked.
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
  // Unix hosts store the file mode in the upper 16 bits. Attributes 0xA1FF0000 give mode 0xA1FF
  // (octal 120777); masked with S_IFMT that is 120000, a symbolic link.
  return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

std::optional<ZipEntryStat> ZipArchive::Stat(int64_t index) const {
  if (!za_ || index < 0 || index >= Count()) return std::nullopt;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(za_, static_cast<zip_uint64_t>(index), 0, &st) != 0) return std::nullopt;
  ZipEntryStat out;
  out.index = index;
  // libzip marks in `valid` which fields it filled; the others keep the defaults of ZipEntryStat,
  // such as -1 for a size.
  if (st.valid & ZIP_STAT_NAME) out.name = st.name;
  if (st.valid & ZIP_STAT_SIZE) out.raw_size = static_cast<int64_t>(st.size);
  if (st.valid & ZIP_STAT_COMP_SIZE) out.size = static_cast<int64_t>(st.comp_size);
  if (st.valid & ZIP_STAT_MTIME) out.modified = st.mtime;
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

// Tells from the entry's record alone, without inflating anything, so damaged data still passes
// here and shows up in Read. Encryption is tested first and is the reason given when the method is
// unsupported too.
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

bool ZipArchive::Read(int64_t index, const Sink& sink, size_t block) const {
  if (!za_ || index < 0 || index >= Count()) {
    last_error_ = "no such entry";
    return false;
  }
  zip_stat_t st;
  zip_stat_init(&st);
  // Without a recorded size the limit in the loop below is off.
  const bool sized = zip_stat_index(za_, static_cast<zip_uint64_t>(index), 0, &st) == 0 &&
                     (st.valid & ZIP_STAT_SIZE);
  zip_file_t* file = zip_fopen_index(za_, static_cast<zip_uint64_t>(index), 0);
  if (!file) {
    last_error_ = Unreadable(index);
    if (last_error_.empty()) last_error_ = zip_strerror(za_);
    return false;
  }
  // A block of 0 would make zip_fread return 0 at once, which the loop takes for the end of the
  // entry.
  std::vector<uint8_t> buffer(std::max<size_t>(block, 1));
  bool ok = true;
  zip_uint64_t total = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
    if (n < 0) {
      last_error_ = zip_file_strerror(file);
      ok = false;
      break;
    }
    if (n == 0) break;
    // Counted before the sink sees the block: with a declared size of 100 and reads of 64 bytes,
    // the second read makes 128, so the sink has received just the first 64. After a false result
    // the caller has to discard what its sink already took.
    total += static_cast<zip_uint64_t>(n);
    // The declared size is what callers planned space for; an entry that
    // inflates past it is damaged or hostile, and is not copied further.
    if (sized && total > st.size) {
      last_error_ = "entry inflates past its declared size of " + std::to_string(st.size) + " bytes";
      ok = false;
      break;
    }
    if (!sink(buffer.data(), static_cast<size_t>(n))) {
      last_error_ = "the copy was stopped";
      ok = false;
      break;
    }
  }
  // The close comes first in the condition so that it also runs after a failed read; `ok` then
  // keeps the earlier message from being overwritten.
  if (zip_fclose(file) != 0 && ok) {
    last_error_ = zip_strerror(za_);
    ok = false;
  }
  return ok;
}

// Collects the blocks from Read into one vector and drops a partial result on failure. The
// reservation is capped at 64 MiB: an entry that claims 1 GiB starts with 64 MiB and grows as data
// really arrives.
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
  // ZIP_FL_OVERWRITE replaces an entry of the same name instead of failing. On success the archive
  // takes over `src`; it is freed here only when the add failed.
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
  if (dir.empty() || dir.back() != '/') dir += '/';
  // Directory entries are stored with a trailing slash, so "a" is looked up as "a/". One that
  // exists counts as success without rewriting the archive.
  if (zip_name_locate(za_, dir.c_str(), 0) >= 0) return true;
  if (zip_dir_add(za_, dir.c_str(), ZIP_FL_ENC_UTF_8) < 0) {
    last_error_ = zip_strerror(za_);
    return false;
  }
  return Commit();
}

// The commit renumbers the entries, so indexes obtained before a deletion must be looked up again.
bool ZipArchive::Delete(int64_t index) {
  if (!za_ || read_only_ || index < 0 || index >= Count()) return false;
  if (zip_delete(za_, static_cast<zip_uint64_t>(index)) != 0) {
    last_error_ = zip_strerror(za_);
    return false;
  }
  return Commit();
}

}  // namespace corvid::ZipLib
