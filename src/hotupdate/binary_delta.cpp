#include "hotupdate/binary_delta.h"

#include <sodium.h>
#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "platform/data/error.h"
#include "platform/data/json_document.h"
#include "platform/io/zip_archive.h"

namespace corvid::HotUpdate::BinaryDelta {

namespace fs = std::filesystem;

namespace {

struct CCtxFree {
  void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct DCtxFree {
  void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};

// zstd's own limits for a 64-bit build (its header keeps them behind the
// static-linking section).
constexpr int kWindowLogMin = 10;
constexpr int kWindowLogMax = 31;

// The window must reach from the end of the result back to the start of the
// base, or the matches against the base's far end are lost.
int WindowLog(uint64_t base, uint64_t target) {
  const uint64_t span = base + target;
  int log = kWindowLogMin;
  while (log < kWindowLogMax && (uint64_t{1} << log) < span) ++log;
  return log;
}

bool IsHexDigest(std::string_view d) {
  return d.size() == 64 && d.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string Text(JsonView object, const char* key) {
  const JsonView v = object.Find(key);
  return v.IsString() ? std::string(v.GetString()) : std::string();
}

// Writes `bytes` to a new file beside `path`; the caller renames it over.
bool WriteBeside(const fs::path& temp, std::string_view bytes) {
  std::error_code ec;
  fs::create_directories(temp.parent_path(), ec);
  std::ofstream out(temp, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace

std::string Digest(std::string_view bytes) {
  unsigned char digest[32];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                     nullptr, 0);
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

std::string Make(std::string_view base, std::string_view target, int level) {
  std::unique_ptr<ZSTD_CCtx, CCtxFree> c(ZSTD_createCCtx());
  if (!c) throw Error("zstd: cannot create a compression context");
  ZSTD_CCtx_setParameter(c.get(), ZSTD_c_compressionLevel, level);
  ZSTD_CCtx_setParameter(c.get(), ZSTD_c_enableLongDistanceMatching, 1);
  ZSTD_CCtx_setParameter(c.get(), ZSTD_c_windowLog, WindowLog(base.size(), target.size()));
  ZSTD_CCtx_setParameter(c.get(), ZSTD_c_checksumFlag, 1);
  ZSTD_CCtx_setPledgedSrcSize(c.get(), target.size());
  if (ZSTD_isError(ZSTD_CCtx_refPrefix(c.get(), base.data(), base.size())))
    throw Error("zstd: the base cannot be used as a prefix");
  std::string out(ZSTD_compressBound(target.size()), '\0');
  const size_t n = ZSTD_compress2(c.get(), out.data(), out.size(), target.data(), target.size());
  if (ZSTD_isError(n)) throw Error(std::string("zstd: ") + ZSTD_getErrorName(n));
  out.resize(n);
  return out;
}

Result<std::string> Apply(std::string_view base, std::string_view delta, uint64_t size) {
  auto fail = [](std::string why) { return Status::Fail(std::move(why)); };
  // The frame says what it makes; it must be what the archive declares, so a
  // frame can never make the decoder allocate more than the manifest allowed.
  const unsigned long long declared = ZSTD_getFrameContentSize(delta.data(), delta.size());
  if (declared == ZSTD_CONTENTSIZE_ERROR || declared == ZSTD_CONTENTSIZE_UNKNOWN) return fail("not a delta frame");
  if (declared != size) return fail("the delta makes " + std::to_string(declared) + " bytes, not " + std::to_string(size));
  std::unique_ptr<ZSTD_DCtx, DCtxFree> d(ZSTD_createDCtx());
  if (!d) return fail("zstd: cannot create a decompression context");
  ZSTD_DCtx_setParameter(d.get(), ZSTD_d_windowLogMax, kWindowLogMax);
  if (ZSTD_isError(ZSTD_DCtx_refPrefix(d.get(), base.data(), base.size()))) return fail("zstd: bad base");
  std::string out(size, '\0');
  const size_t n = ZSTD_decompressDCtx(d.get(), out.data(), out.size(), delta.data(), delta.size());
  if (ZSTD_isError(n)) return fail(std::string("corrupt delta: ") + ZSTD_getErrorName(n));
  if (n != size) return fail("the delta made " + std::to_string(n) + " bytes, not " + std::to_string(size));
  return out;
}

std::string WriteManifest(const std::vector<FileEntry>& files) {
  JsonWriter w(JsonWriter::Style{1});
  w.StartObject().Key("format").Int(1).Key("files").StartArray();
  for (const auto& f : files) {
    w.StartObject().Key("path").String(f.path).Key("size").Uint(f.size).Key("blake2b").String(f.digest);
    w.Key("delta").Bool(f.delta);
    if (f.delta) w.Key("base_size").Uint(f.base_size).Key("base_blake2b").String(f.base_digest);
    w.EndObject();
  }
  w.EndArray().EndObject();
  return w.Take() + "\n";
}

std::vector<FileEntry> ReadManifest(std::string_view text) {
  const JsonDocument doc = JsonDocument::Parse(text, kManifestName);
  const JsonView root = doc.Root();
  const JsonView format = root.Find("format");
  if (!format.IsInt() || format.GetInt() != 1) throw Error(std::string(kManifestName) + ": not a delta list of format 1");
  const JsonView files = root.Find("files");
  if (!files.IsArray()) throw Error(std::string(kManifestName) + ": no \"files\" list");
  std::vector<FileEntry> out;
  std::set<std::string> seen;
  for (size_t i = 0; i < files.Size(); ++i) {
    const JsonView f = files[i];
    FileEntry e;
    e.path = Text(f, "path");
    const auto normal = ZipEntryPath(e.path);
    if (!normal || *normal != e.path || e.path == kManifestName)
      throw Error(std::string(kManifestName) + ": \"" + PrintableName(e.path) + "\" is not a file inside the folder");
    if (!seen.insert(e.path).second) throw Error(std::string(kManifestName) + ": " + e.path + " is listed twice");
    const JsonView size = f.Find("size");
    e.digest = Text(f, "blake2b");
    if (!size.IsUint64() || !IsHexDigest(e.digest)) throw Error(std::string(kManifestName) + ": " + e.path + ": bad size or digest");
    e.size = size.GetUint64();
    e.delta = f.Find("delta").IsBool() && f.Find("delta").GetBool();
    if (e.delta) {
      const JsonView base_size = f.Find("base_size");
      e.base_digest = Text(f, "base_blake2b");
      if (!base_size.IsUint64() || !IsHexDigest(e.base_digest))
        throw Error(std::string(kManifestName) + ": " + e.path + ": bad base size or digest");
      e.base_size = base_size.GetUint64();
    }
    out.push_back(std::move(e));
  }
  return out;
}

namespace {

// The archive's list, checked against the archive and the bound before any
// file is looked at.
Result<std::vector<FileEntry>> ReadArchiveList(const ZipArchive& zip, const std::string& archive, uint64_t max_total) {
  if (auto dup = zip.FindDuplicate(true)) return Status::Fail(archive + ": two entries named " + dup->first);
  const int64_t manifest_index = zip.Locate(kManifestName, false);
  if (manifest_index < 0) return Status::Fail(archive + ": no " + std::string(kManifestName));
  const auto manifest_bytes = zip.ReadAll(manifest_index);
  if (!manifest_bytes) return Status::Fail(archive + ": " + zip.LastError());
  std::vector<FileEntry> files;
  try {
    files = ReadManifest(std::string_view(reinterpret_cast<const char*>(manifest_bytes->data()), manifest_bytes->size()));
  } catch (const std::exception& e) {
    return Status::Fail(archive + ": " + e.what());
  }
  uint64_t total = 0;
  for (const auto& f : files) total += f.size;
  if (max_total > 0 && total > max_total)
    return Status::Fail(archive + ": its files would make " + std::to_string(total) + " bytes, more than the " +
                        std::to_string(max_total) + " its release metadata allows");
  // Every entry but the list must be listed, and every listed file present.
  if (static_cast<size_t>(zip.Count()) != files.size() + 1)
    return Status::Fail(archive + ": the archive and its list do not hold the same files");
  return files;
}

// One file: its base checked (a device whose file differs from the release
// the delta was made against takes the full patch), its result made and
// checked, and written beside its destination as `temp`.
Status BuildFile(const ZipArchive& z, const std::string& archive, const FileEntry& f, const fs::path& root,
                 const BaseReader& read_base, fs::path& temp) {
  const auto fail = [](std::string why) { return Status::Fail(std::move(why)); };
  std::optional<std::string> base;
  if (f.delta) {
    base = read_base(f.path);
    if (!base || base->size() != f.base_size || Digest(*base) != f.base_digest)
      return fail(f.path + ": the file on the device is not the one the delta was made against");
  }
  const int64_t index = z.Locate(f.path, false);
  if (index < 0) return fail(archive + ": " + f.path + " is listed but not in the archive");
  if (z.IsSymlink(index)) return fail(archive + ": " + f.path + " is a symbolic link");
  const auto stat = z.Stat(index);
  // The declared size bounds what is read before anything is inflated.
  const uint64_t bound = f.delta ? ZSTD_compressBound(f.size) + 1024 : f.size;
  if (!stat || stat->raw_size < 0 || static_cast<uint64_t>(stat->raw_size) > bound)
    return fail(archive + ": " + f.path + " is larger than its list allows");
  const auto content = z.ReadAll(index);
  if (!content) return fail(archive + ": " + f.path + ": " + z.LastError());
  const std::string_view stored(reinterpret_cast<const char*>(content->data()), content->size());
  std::string bytes;
  if (f.delta) {
    auto result = Apply(*base, stored, f.size);
    if (!result) return fail(f.path + ": " + result.error());
    bytes = std::move(*result);
    base.reset();  // one file's bytes less held while it is written
  } else {
    bytes.assign(stored);
  }
  if (bytes.size() != f.size || Digest(bytes) != f.digest)
    return fail(f.path + ": the result is not the file of the release (digest differs)");
  temp = root / f.path;
  temp += ".~delta";  // a name the staging's clean-up knows: a kill mid-apply leaves nothing
  if (!WriteBeside(temp, bytes)) return fail(temp.string() + ": cannot be written");
  return {};
}

// Every file built beside its destination, on a few threads, each with its
// own handle on the archive; the first failure stops the rest, and the first
// file's reason is the outcome. `temps` gets what was written.
Status BuildAll(ZipArchive& zip, const std::string& archive, const std::vector<FileEntry>& files,
                const fs::path& root, const BaseReader& read_base, std::vector<fs::path>& temps) {
  std::vector<Status> failures(files.size());  // per file
  std::vector<fs::path> temp_of(files.size());
  std::mutex error_mutex;
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  Status open_error;
  auto worker = [&](ZipArchive* own) {
    std::unique_ptr<ZipArchive> opened;
    if (!own) {
      auto open = ZipArchive::OpenFile(archive, false, true);
      if (!open) {
        std::lock_guard<std::mutex> lock(error_mutex);
        open_error = Status::Fail(archive + ": " + open.error());
        failed = true;
        return;
      }
      opened = std::move(*open);
      own = opened.get();
    }
    for (size_t k; !failed && (k = next.fetch_add(1)) < files.size();) {
      try {
        failures[k] = BuildFile(*own, archive, files[k], root, read_base, temp_of[k]);
      } catch (const std::exception& e) {
        failures[k] = Status::Fail(files[k].path + ": " + e.what());
      }
      if (!failures[k]) failed = true;
    }
  };
  const size_t threads = std::min<size_t>({files.size(), 4, std::max(1u, std::thread::hardware_concurrency())});
  {
    std::vector<std::jthread> pool;
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(worker, nullptr);
    worker(&zip);
  }
  for (const auto& t : temp_of)
    if (!t.empty()) temps.push_back(t);
  for (const auto& why : failures)
    if (!why) return why;
  return open_error;
}

}  // namespace

Status ApplyArchive(const std::string& archive, const std::string& saveDir, const BaseReader& read_base,
                    uint64_t max_total) {
  std::vector<fs::path> temps;
  auto fallback = [&](std::string why) {
    std::error_code ec;
    for (const auto& t : temps) fs::remove(t, ec);
    return Status::Fail(std::move(why));
  };
  auto opened = ZipArchive::OpenFile(archive, false, true);
  if (!opened) return fallback(archive + ": " + opened.error());
  const auto zip = std::move(*opened);
  auto files = ReadArchiveList(*zip, archive, max_total);
  if (!files) return fallback(files.error());
  const fs::path root(saveDir);
  // Nothing is renamed until every file has passed.
  if (Status built = BuildAll(*zip, archive, *files, root, read_base, temps); !built) return fallback(built.error());
  for (size_t k = 0; k < files->size(); ++k) {
    std::error_code ec;
    fs::rename(temps[k], root / (*files)[k].path, ec);
    if (ec) return fallback((root / (*files)[k].path).string() + ": cannot be replaced: " + ec.message());
  }
  return {};
}

}  // namespace corvid::HotUpdate::BinaryDelta
