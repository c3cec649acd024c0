/*
 * Serves files by relative path from a zip archive or a plain folder; whether a zip is held
 * decides the route in each streaming call. OpenZip indexes the entries once, and lookups then
 * need no lock, while the archive itself and the remembered data offsets are used under the
 * package's mutex. A streaming path is looked up behind the "assets/" prefix in a zip and below
 * the folder otherwise. The installed package is a separate process-wide pointer with its own
 * mutex.
 */
#include "platform/io/package_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/core/file_util.h"
#include "platform/core/process_state.h"
#include "platform/io/zip_archive.h"
#include "platform/core/log.h"

namespace corvid {

namespace {

constexpr std::string_view kAssets = "assets/";

std::mutex installed_mutex;
std::shared_ptr<PackageFile>& InstalledRef() {
  static std::shared_ptr<PackageFile> installed;
  return installed;
}

}  // namespace

// OpenZip fills entries and indexes before it hands the package out, and they do not change
// afterwards. Both get the same keys, so a name found in entries is looked up in indexes without a
// check. For a folder the maps stay empty.
struct PackageFile::Impl {
  std::unique_ptr<ZipArchive> zip;  // null for a folder; used under `mutex`
  mutable std::mutex mutex;
  std::map<std::string, Entry, std::less<>> entries;
  std::map<std::string, int64_t, std::less<>> indexes;
  mutable std::map<std::string, uint64_t, std::less<>> data_offsets;
};

PackageFile::PackageFile() : impl_(std::make_unique<Impl>()) {}
PackageFile::~PackageFile() = default;

Result<std::shared_ptr<PackageFile>> PackageFile::OpenZip(const std::string& path) {
  auto opened = ZipArchive::OpenFile(path, false, true);
  if (!opened) return Status::Fail(path + ": " + opened.error());
  auto zip = std::move(*opened);
  // Android refuses such a package too: which copy a reader finds differs.
  if (auto twice = zip->FindDuplicate(false)) return Status::Fail(path + ": two entries named \"" + twice->first + "\"");
  std::shared_ptr<PackageFile> p(new PackageFile());
  p->path_ = path;
  const int64_t n = zip->Count();
  for (int64_t i = 0; i < n; ++i) {
    auto st = zip->Stat(i);
    // An entry that cannot be described or has no name is left out, and the others stay usable.
    // The archive's own index is stored, so such gaps do not shift later entries.
    if (!st || st->name.empty()) continue;
    Entry e;
    e.name = st->name;
    // raw_size is the uncompressed length and size the compressed one; a negative value becomes 0
    // instead of wrapping to a huge unsigned number.
    e.size = st->raw_size > 0 ? static_cast<uint64_t>(st->raw_size) : 0;
    e.compressed_size = st->size > 0 ? static_cast<uint64_t>(st->size) : 0;
    e.stored = st->stored;
    p->impl_->indexes.emplace(e.name, i);
    p->impl_->entries.emplace(e.name, e);
  }
  p->impl_->zip = std::move(zip);
  return p;
}

// The folder is not checked here: if it is missing, lookups find nothing and the list is empty.
std::shared_ptr<PackageFile> PackageFile::OpenFolder(const std::string& folder) {
  std::shared_ptr<PackageFile> p(new PackageFile());
  p->path_ = folder;
  return p;
}

std::shared_ptr<PackageFile> PackageFile::Installed() {
  std::lock_guard<std::mutex> lock(installed_mutex);
  // The caller gets shared ownership, so a package in use outlives its replacement by
  // SetInstalled.
  return InstalledRef();
}

void PackageFile::SetInstalled(std::shared_ptr<PackageFile> package) {
  std::lock_guard<std::mutex> lock(installed_mutex);
  InstalledRef() = std::move(package);
}
CORVID_PROCESS_RESET(InstalledPackage, [] { PackageFile::SetInstalled(nullptr); });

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
  const ZipArchive& zip = *impl_->zip;
  const int64_t index = impl_->indexes.find(name)->second;
  if (const std::string why = zip.Unreadable(index); !why.empty()) {
    Log::Error(path_ + ": cannot open entry " + it->first + ": " + why);
    return std::nullopt;
  }
  // The size is what the archive claims: a damaged one may claim terabytes.
  // Grow with the bytes that really come out, never past the claim.
  const uint64_t claimed = it->second.size;
  std::string out;
  // Reserves at most 16 MiB up front: a claim of 5,000 bytes reserves 5,000, a claim of a terabyte
  // only 16,777,216.
  out.reserve(static_cast<size_t>(std::min<uint64_t>(claimed, uint64_t{1} << 24)));
  const bool read = zip.Read(index, [&](const uint8_t* data, size_t size) {
    out.append(reinterpret_cast<const char*>(data), size);
    return true;
  });
  // A read that ends without error but yields a different length than claimed also counts as
  // damage, so callers never get a shortened entry.
  if (!read || out.size() != claimed) {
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
  auto offset = impl_->zip->DataOffset(impl_->indexes.find(name)->second);
  // Only a found offset is remembered; after a failure the next call asks the archive again.
  if (offset) impl_->data_offsets.emplace(std::string(name), *offset);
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
  auto bytes = ReadWholeFile(file);
  if (!bytes) Log::Error(file + ": cannot be read: " + bytes.error());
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
    // DataOffset locks the mutex itself, so it must not be held here.
    auto offset = DataOffset(name);
    // A stored entry whose offset cannot be found is also reported as not stored, with offset 0,
    // which sends the caller to ReadStreaming.
    loc.stored = offset.has_value();
    loc.offset = offset.value_or(0);
    return loc;
  }
  const std::string file = path_ + "/" + std::string(p);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  loc.path = file;
  loc.size = std::filesystem::file_size(file, ec);
  // For a plain file the defaults stand: offset 0 and stored true, as the data is the whole file.
  return loc;
}

std::vector<std::string> PackageFile::ListStreaming() const {
  std::vector<std::string> out;
  if (IsZip()) {
    for (const auto& [name, e] : impl_->entries) {
      // Drops the 7 characters of the prefix: "assets/a/b.bundle" gives "a/b.bundle". The size
      // test leaves out the bare "assets/" entry, and the last test leaves out folder entries such
      // as "assets/a/".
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
  // Folder iteration has no fixed order; sorting gives both kinds of package the same one.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace corvid
