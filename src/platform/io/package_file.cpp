#include "platform/io/package_file.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/core/file_util.h"
#include "platform/core/log.h"

namespace corvid {

namespace {

constexpr std::string_view kAssets = "assets/";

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
  if (cd_offset > size || cd_size > size - cd_offset) return out;
  std::vector<unsigned char> cd(cd_size);
  if (cd_size > 0 && !ReadAt(f, cd_offset, cd.data(), cd_size)) return out;
  size_t pos = 0;
  for (uint64_t n = 0; n < count; ++n) {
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

std::mutex installed_mutex;
std::shared_ptr<PackageFile>& InstalledRef() {
  static std::shared_ptr<PackageFile> installed;
  return installed;
}

}  // namespace

struct PackageFile::Impl {
  zip_t* zip = nullptr;  // null for a folder
  mutable std::mutex mutex;
  std::map<std::string, Entry, std::less<>> entries;
  std::map<std::string, uint64_t, std::less<>> local_headers;
  mutable std::map<std::string, uint64_t, std::less<>> data_offsets;
  ~Impl() {
    if (zip != nullptr) zip_discard(zip);
  }
};

PackageFile::PackageFile() : impl_(std::make_unique<Impl>()) {}
PackageFile::~PackageFile() = default;

std::shared_ptr<PackageFile> PackageFile::OpenZip(const std::string& path, std::string* error) {
  int code = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (z == nullptr) {
    if (error != nullptr) {
      zip_error_t e;
      zip_error_init_with_code(&e, code);
      *error = path + ": " + zip_error_strerror(&e);
      zip_error_fini(&e);
    }
    return nullptr;
  }
  std::shared_ptr<PackageFile> p(new PackageFile());
  p->path_ = path;
  p->impl_->zip = z;
  const zip_int64_t n = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) != 0 || st.name == nullptr) continue;
    Entry e;
    e.name = st.name;
    e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    e.compressed_size = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    e.stored = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_STORE &&
               !((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE);
    p->impl_->entries.emplace(e.name, e);
  }
  p->impl_->local_headers = LocalHeaderOffsets(path);
  return p;
}

std::shared_ptr<PackageFile> PackageFile::OpenFolder(const std::string& folder) {
  std::shared_ptr<PackageFile> p(new PackageFile());
  p->path_ = folder;
  return p;
}

std::shared_ptr<PackageFile> PackageFile::Installed() {
  std::lock_guard<std::mutex> lock(installed_mutex);
  return InstalledRef();
}

void PackageFile::SetInstalled(std::shared_ptr<PackageFile> package) {
  std::lock_guard<std::mutex> lock(installed_mutex);
  InstalledRef() = std::move(package);
}

bool PackageFile::IsZip() const { return impl_->zip != nullptr; }

std::vector<PackageFile::Entry> PackageFile::Entries() const {
  std::vector<Entry> out;
  for (const auto& [name, e] : impl_->entries) out.push_back(e);
  return out;
}

std::optional<std::string> PackageFile::ReadEntry(std::string_view name) const {
  if (!IsZip()) return std::nullopt;
  auto it = impl_->entries.find(name);
  if (it == impl_->entries.end()) return std::nullopt;
  std::lock_guard<std::mutex> lock(impl_->mutex);
  zip_file_t* f = zip_fopen(impl_->zip, it->first.c_str(), 0);
  if (f == nullptr) {
    Log::Error(path_ + ": cannot open entry " + it->first + ": " + zip_strerror(impl_->zip));
    return std::nullopt;
  }
  // The size is what the archive claims: a damaged one may claim terabytes.
  // Grow with the bytes that really come out, never past the claim.
  const uint64_t claimed = it->second.size;
  std::string out;
  out.resize(static_cast<size_t>(std::min<uint64_t>(claimed, uint64_t{1} << 24)));
  uint64_t done = 0;
  bool failed = false;
  while (done < claimed) {
    if (done == out.size()) out.resize(static_cast<size_t>(std::min<uint64_t>(claimed, out.size() * 2)));
    const zip_int64_t got = zip_fread(f, out.data() + done, out.size() - done);
    if (got <= 0) {
      failed = true;
      break;
    }
    done += static_cast<uint64_t>(got);
  }
  zip_fclose(f);
  if (failed) {
    Log::Error(path_ + ": entry " + it->first + " is damaged");
    return std::nullopt;
  }
  return out;
}

std::optional<uint64_t> PackageFile::DataOffset(std::string_view name) const {
  if (!IsZip()) return std::nullopt;
  auto it = impl_->entries.find(name);
  if (it == impl_->entries.end() || !it->second.stored) return std::nullopt;
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (auto c = impl_->data_offsets.find(name); c != impl_->data_offsets.end()) return c->second;
  auto lh = impl_->local_headers.find(name);
  if (lh == impl_->local_headers.end()) return std::nullopt;
  std::FILE* f = std::fopen(path_.c_str(), "rb");
  if (f == nullptr) return std::nullopt;
  unsigned char h[30];
  const bool ok = ReadAt(f, lh->second, h, 30) && U32(h) == 0x04034b50 && fseeko(f, 0, SEEK_END) == 0;
  const uint64_t file_size = ok ? static_cast<uint64_t>(ftello(f)) : 0;
  std::fclose(f);
  if (!ok) return std::nullopt;
  const uint64_t offset = lh->second + 30 + U16(h + 26) + U16(h + 28);
  // A reader at this offset must find the whole entry inside the file.
  if (offset > file_size || it->second.size > file_size - offset) return std::nullopt;
  impl_->data_offsets.emplace(std::string(name), offset);
  return offset;
}

bool PackageFile::ExistsStreaming(std::string_view p) const {
  if (!IsContainedRelativePath(p)) return false;
  if (IsZip()) return impl_->entries.count(std::string(kAssets) + std::string(p)) > 0;
  std::error_code ec;
  return std::filesystem::is_regular_file(path_ + "/" + std::string(p), ec);
}

std::optional<std::string> PackageFile::ReadStreaming(std::string_view p) const {
  if (!IsContainedRelativePath(p)) return std::nullopt;
  if (IsZip()) return ReadEntry(std::string(kAssets) + std::string(p));
  const std::string file = path_ + "/" + std::string(p);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  std::string reason;
  auto bytes = ReadWholeFile(file, &reason);
  if (!bytes) Log::Error(file + ": cannot be read: " + reason);
  return bytes;
}

std::optional<PackageFile::Location> PackageFile::LocateStreaming(std::string_view p) const {
  if (!IsContainedRelativePath(p)) return std::nullopt;
  Location loc;
  if (IsZip()) {
    const std::string name = std::string(kAssets) + std::string(p);
    auto it = impl_->entries.find(name);
    if (it == impl_->entries.end()) return std::nullopt;
    loc.path = path_;
    loc.size = it->second.size;
    auto offset = DataOffset(name);
    loc.stored = offset.has_value();
    loc.offset = offset.value_or(0);
    return loc;
  }
  const std::string file = path_ + "/" + std::string(p);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  loc.path = file;
  loc.size = std::filesystem::file_size(file, ec);
  return loc;
}

std::vector<std::string> PackageFile::ListStreaming() const {
  std::vector<std::string> out;
  if (IsZip()) {
    for (const auto& [name, e] : impl_->entries) {
      if (name.size() > kAssets.size() && name.compare(0, kAssets.size(), kAssets) == 0 && name.back() != '/')
        out.push_back(name.substr(kAssets.size()));
    }
  } else {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_regular_file(ec)) {
        out.push_back(std::filesystem::relative(it->path(), path_, ec).generic_string());
      }
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace corvid
