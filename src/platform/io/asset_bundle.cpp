/*
 * Opens zip archives or single plain files as bundles of named assets, and makes an asset object
 * when it is first asked for. Opening gives a list of names, and a name's position in it is the
 * key to the entry's bytes and cached object alike. An asynchronous read normally runs on the
 * thread pool: the worker fills a shared block and sets its done flag, then Bundle() or Asset()
 * finishes the job on the caller's thread. The bundle tables and the list of loaded bundles have
 * no lock, so they belong to the main thread.
 */
#include "platform/io/asset_bundle.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>

#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/io/text_asset.h"
#include "platform/core/file_util.h"
#include "platform/io/thread_pool.h"
#include "platform/io/zip_archive.h"

namespace corvid {

namespace {

bool EndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// Entries larger than this are refused: a bundle entry is one asset, and a
// corrupt size must not make us allocate without bound.
constexpr uint64_t kMaxEntrySize = uint64_t(1) << 31;

// Raw pointers, so the list keeps no bundle alive; a bundle leaves it in Unload or in its
// destructor, whichever comes first.
std::vector<AssetBundle*>& LoadedBundles() {
  static std::vector<AssetBundle*> bundles;
  return bundles;
}

// The file's modification time and size folded into one number; -1 when missing.
int64_t FileStamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  // The size goes in from bit 40 up: a size of 3 flips bits 40 and 41 of the nanosecond time.
  // Stamps are compared only for equality; they have no order.
  return (static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec) ^
         (static_cast<int64_t>(st.st_size) << 40);
}

// False when the pool is stopping; the caller then completes the work itself.
bool RunInBackground(std::function<void()> work) { return ThreadPool::Shared().Submit(std::move(work)); }

}  // namespace

const char* AssetTypeName(AssetType type) {
  switch (type) {
    case AssetType::Object: return "Object";
    case AssetType::TextAsset: return "TextAsset";
    case AssetType::Texture2D: return "Texture2D";
    case AssetType::ObjectTemplate: return "ObjectTemplate";
    case AssetType::AudioClip: return "AudioClip";
  }
  return "Object";
}

std::optional<AssetType> AssetTypeFromName(std::string_view name) {
  if (name == "Object") return AssetType::Object;
  if (name == "TextAsset") return AssetType::TextAsset;
  if (name == "Texture2D" || name == "Texture") return AssetType::Texture2D;
  if (name == "ObjectTemplate" || name == "GameObject") return AssetType::ObjectTemplate;
  if (name == "AudioClip") return AssetType::AudioClip;
  return std::nullopt;
}

AssetType AssetTypeOfPath(std::string_view path) {
  std::string lower(path);
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (EndsWith(lower, ".prefab")) return AssetType::ObjectTemplate;
  if (EndsWith(lower, ".png")) return AssetType::Texture2D;
  if (EndsWith(lower, ".wav") || EndsWith(lower, ".ogg") || EndsWith(lower, ".mp3")) return AssetType::AudioClip;
  return AssetType::TextAsset;
}

// One archive is read by one thread at a time: every use of `zip` holds `mutex`.
struct detail::BundleArchive {
  std::mutex mutex;
  std::unique_ptr<ZipArchive> zip;
};

namespace {

struct Opened {
  std::shared_ptr<detail::BundleArchive> archive;
  std::vector<std::string> names;
  std::string error;
};

}  // namespace

// Opens the archive and lists its entries; any thread.
static Opened OpenArchive(const std::string& path, uint64_t offset, uint64_t length) {
  // On failure `archive` stays null and `error` holds the reason; callers test `archive`.
  Opened out;
  auto opened = ZipArchive::OpenRegion(path, offset, length);
  if (!opened) {
    out.error = opened.error();
    return out;
  }
  auto zip = std::move(*opened);
  // Which of two same-named entries a load would find is up to the reader.
  if (auto twice = zip->FindDuplicate(false)) {
    out.error = path + ": two entries named \"" + twice->first + "\"";
    return out;
  }
  const int64_t count = zip->Count();
  // A negative count must not reach the cast, where it would become a huge reserve; the loop below
  // then adds nothing.
  out.names.reserve(count > 0 ? static_cast<size_t>(count) : 0);
  // Names keep the zip's own order, because ReadArchiveEntry hands the same index back to Stat.
  for (int64_t i = 0; i < count; ++i) out.names.push_back(zip->NameAt(i));
  auto archive = std::make_shared<detail::BundleArchive>();
  archive->zip = std::move(zip);
  out.archive = std::move(archive);
  return out;
}

// The lock is held for the whole read, so reads of one archive run one after another and Unload
// waits for the current one. A read that gets the lock after Unload finds `zip` null and fails.
static Result<std::string> ReadArchiveEntry(detail::BundleArchive& archive, size_t index) {
  std::lock_guard lock(archive.mutex);
  if (!archive.zip) return Status::Fail("bundle is unloaded");
  const auto st = archive.zip->Stat(static_cast<int64_t>(index));
  if (!st || st->raw_size < 0) return Status::Fail(st ? "entry size is not recorded" : "no such entry");
  // The limit itself is allowed: 2147483648 bytes pass, one more fails. This must come before the
  // reserve below, which takes the recorded size as given.
  if (static_cast<uint64_t>(st->raw_size) > kMaxEntrySize) return Status::Fail("entry too large");
  if (std::string why = archive.zip->Unreadable(st->index); !why.empty()) return Status::Fail(std::move(why));
  std::string bytes;
  bytes.reserve(static_cast<size_t>(st->raw_size));
  const bool read = archive.zip->Read(st->index, [&](const uint8_t* data, size_t size) {
    bytes.append(reinterpret_cast<const char*>(data), size);
    return true;
  });
  // The length is checked even after a successful read. LastError is fetched while the lock is
  // still held, so another thread's read cannot replace it.
  if (!read || bytes.size() != static_cast<size_t>(st->raw_size))
    return Status::Fail("entry is truncated or corrupt: " +
                        (read ? std::string("fewer bytes than recorded") : archive.zip->LastError()));
  return bytes;
}

AssetBundle::AssetBundle() = default;

AssetBundle::~AssetBundle() {
  // Covers a bundle dropped without Unload; after an Unload there is nothing left to erase.
  std::erase(LoadedBundles(), this);
}

Result<std::shared_ptr<AssetBundle>> AssetBundle::LoadFromFile(const std::string& path, uint64_t offset,
                                                               uint64_t length) {
  Opened opened = OpenArchive(path, offset, length);
  if (!opened.archive) return Status::Fail(opened.error);
  // The constructor is private, which rules out std::make_shared here.
  std::shared_ptr<AssetBundle> bundle(new AssetBundle());
  bundle->SetName(std::filesystem::path(path).filename().string());
  bundle->path_ = path;
  bundle->archive_ = std::move(opened.archive);
  bundle->TakeEntries(std::move(opened.names));
  LoadedBundles().push_back(bundle.get());
  return bundle;
}

// The worker holds its own reference to this block, so a request may be dropped while its read
// still runs. Once `done` is seen true the worker no longer writes `opened`, and it can be used
// without the lock.
struct AssetBundleCreateRequest::Shared {
  std::mutex mutex;
  std::condition_variable cv;
  std::atomic<bool> done{false};
  std::string path;
  Opened opened;
};

bool AssetBundleCreateRequest::IsDone() const { return shared_->done.load(std::memory_order_acquire); }

std::shared_ptr<AssetBundle> AssetBundleCreateRequest::Bundle() {
  // A failed load is remembered too: later calls return the same null without waiting again.
  if (taken_) return bundle_;
  {
    std::unique_lock lock(shared_->mutex);
    // The flag is set under this same mutex, so the wake-up cannot slip in between the test and
    // the wait.
    shared_->cv.wait(lock, [&] { return shared_->done.load(std::memory_order_acquire); });
  }
  taken_ = true;
  auto& opened = shared_->opened;
  if (!opened.archive) return nullptr;
  bundle_.reset(new AssetBundle());
  bundle_->SetName(std::filesystem::path(shared_->path).filename().string());
  bundle_->path_ = shared_->path;
  bundle_->archive_ = std::move(opened.archive);
  bundle_->TakeEntries(std::move(opened.names));
  LoadedBundles().push_back(bundle_.get());
  return bundle_;
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path,
                                                                         uint64_t offset,
                                                                         uint64_t length) {
  auto request = std::make_shared<AssetBundleCreateRequest>();
  request->shared_ = std::make_shared<AssetBundleCreateRequest::Shared>();
  request->shared_->path = path;
  auto work = [shared = request->shared_, path, offset, length] {
    Opened opened = OpenArchive(path, offset, length);
    // The archive is opened before the lock is taken; the result must be stored before `done`,
    // since readers of the flag rely on it being complete.
    std::lock_guard lock(shared->mutex);
    shared->opened = std::move(opened);
    shared->done.store(true, std::memory_order_release);
    shared->cv.notify_all();
  };
  // `work` is passed as a copy so that it is still callable when the pool refuses it; the load
  // then runs here and is done on return.
  if (!RunInBackground(work)) work();
  return request;
}

std::shared_ptr<AssetBundle> AssetBundle::LoadLooseFile(const std::string& file, const std::string& asset_name) {
  std::error_code ec;
  // The error_code form makes a file that cannot be examined give null instead of an exception; a
  // directory is refused as well.
  if (!std::filesystem::is_regular_file(file, ec)) return nullptr;
  std::shared_ptr<AssetBundle> bundle(new AssetBundle());
  bundle->SetName(std::filesystem::path(file).filename().string());
  bundle->path_ = file;
  bundle->loose_ = true;
  // The file's contents are not read yet; that waits for the first load of the asset.
  bundle->TakeEntries({asset_name});
  LoadedBundles().push_back(bundle.get());
  return bundle;
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadLooseFileAsync(const std::string& file,
                                                                          const std::string& asset_name) {
  auto request = std::make_shared<AssetBundleCreateRequest>();
  request->shared_ = std::make_shared<AssetBundleCreateRequest::Shared>();
  request->shared_->path = file;
  request->shared_->done.store(true, std::memory_order_release);
  // Marks the result as collected, so Bundle() returns `bundle_` directly, or null when the file
  // was missing.
  request->taken_ = true;
  request->bundle_ = LoadLooseFile(file, asset_name);
  return request;
}

bool AssetBundle::Changed(std::string_view asset_name) const {
  if (!loose_ || unloaded_) return false;
  auto index = Find(asset_name);
  // An asset not made yet never counts as changed, as there is no stamp to compare. A file that
  // has since vanished does, because its stamp becomes -1.
  return index && loaded_[*index] && FileStamp(path_) != loose_stamp_;
}

bool AssetBundle::Contains(std::string_view asset_name) const { return Find(asset_name).has_value(); }

std::vector<std::string> AssetBundle::GetAllAssetNames() const { return names_; }

std::optional<size_t> AssetBundle::Find(std::string_view asset_name) const {
  auto it = index_.find(asset_name);
  if (it == index_.end()) return std::nullopt;
  return it->second;
}

// The index keys are views into `names_`, so the names must be in their final place before it is
// built and must not change afterwards. `loaded_` gets one null slot per name.
void AssetBundle::TakeEntries(std::vector<std::string> names) {
  names_ = std::move(names);
  loaded_.resize(names_.size());
  index_.reserve(names_.size());
  for (size_t i = 0; i < names_.size(); ++i) index_.emplace(names_[i], i);  // the first of equal names wins
}

Result<std::string> AssetBundle::ReadEntry(size_t index) const {
  if (loose_) return ReadWholeFile(path_);
  // After Unload `archive_` is still set but its `zip` is gone, so that failure comes from
  // ReadArchiveEntry.
  if (!archive_) return Status::Fail("bundle is unloaded");
  return ReadArchiveEntry(*archive_, index);
}

namespace {
// Constant-initialised, so that a maker set during static initialisation is
// never overwritten.
AssetBundle::AssetMaker asset_makers[static_cast<size_t>(AssetType::AudioClip) + 1] = {};
}  // namespace

// The table is sized by AudioClip, the last kind, giving 5 slots; a kind added after it needs the
// size changed too. Setting a maker again replaces the earlier one.
void AssetBundle::SetAssetMaker(AssetType type, AssetMaker maker) { asset_makers[static_cast<size_t>(type)] = maker; }

// Only a finished asset is stored in `loaded_`. After a failure the slot stays null, so a later
// load tries again.
Object* AssetBundle::MakeAsset(size_t index, std::string bytes) {
  const std::string& name = names_[index];
  std::shared_ptr<Object> asset;
  switch (AssetTypeOfPath(name)) {
    case AssetType::ObjectTemplate:
      try {
        asset = ObjectTemplate::FromJson(bytes, path_ + ":" + name);
      } catch (const std::exception& e) {
        // A malformed template ends as a log line and null; the exception does not reach whoever
        // asked for the asset.
        Log::Error(e.what());
        return nullptr;
      }
      break;
    case AssetType::Texture2D:
    case AssetType::AudioClip: {
      AssetMaker maker = asset_makers[static_cast<size_t>(AssetTypeOfPath(name))];
      if (!maker) {
        Log::Error(path_ + ":" + name + ": no maker for assets of kind " + AssetTypeName(AssetTypeOfPath(name)));
        return nullptr;
      }
      asset = maker(name, std::move(bytes));
      break;
    }
    default:
      asset = std::make_shared<TextAsset>(name, std::move(bytes));
      break;
  }
  // Folder and last ending are dropped: "Assets/Media/a.b.png" is named "a.b".
  asset->SetName(std::filesystem::path(name).stem().string());
  if (loose_) loose_stamp_ = FileStamp(path_);
  // The bundle keeps the owning reference; callers get a plain pointer.
  loaded_[index] = asset;
  return asset.get();
}

static bool KindFits(AssetType stored, AssetType wanted) {
  return wanted == AssetType::Object || stored == wanted;
}

Object* AssetBundle::LoadAsset(std::string_view asset_name, AssetType type) {
  if (unloaded_) return nullptr;
  auto index = Find(asset_name);
  if (!index || !KindFits(AssetTypeOfPath(names_[*index]), type)) return nullptr;
  // Moving the old object out leaves the slot null, so the next line falls through to a fresh
  // read.
  if (loaded_[*index] && Changed(asset_name)) superseded_.push_back(std::move(loaded_[*index]));
  if (loaded_[*index]) return loaded_[*index].get();
  auto bytes = ReadEntry(*index);
  if (!bytes) {
    Log::Error(path_ + ": " + names_[*index] + ": " + bytes.error());
    return nullptr;
  }
  return MakeAsset(*index, std::move(*bytes));
}

struct AssetBundleRequest::Shared {
  std::mutex mutex;
  std::condition_variable cv;
  std::atomic<bool> done{false};
  bool ok = false;
  std::string bytes;
  std::string error;
};

bool AssetBundleRequest::IsDone() const { return shared_->done.load(std::memory_order_acquire); }

Object* AssetBundleRequest::Asset() {
  if (taken_) return asset_.Get();
  {
    std::unique_lock lock(shared_->mutex);
    shared_->cv.wait(lock, [&] { return shared_->done.load(std::memory_order_acquire); });
  }
  taken_ = true;
  // The request holds the bundle weakly: if the bundle was destroyed or unloaded meanwhile, the
  // bytes read are dropped and the result is none.
  auto bundle = bundle_.lock();
  if (!found_ || !bundle || bundle->unloaded_) return nullptr;
  // Tested before `ok`, for two reasons: another load may have made the asset while this one was
  // reading, and both callers must get the same object; and a request for an already loaded asset
  // never sets `ok`.
  if (bundle->loaded_[index_]) {
    asset_ = bundle->loaded_[index_].get();
  } else if (!shared_->ok) {
    Log::Error(bundle->path_ + ": " + bundle->names_[index_] + ": " + shared_->error);
  } else {
    asset_ = bundle->MakeAsset(index_, std::move(shared_->bytes));
  }
  return asset_.Get();
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string_view asset_name, AssetType type) {
  if (unloaded_) return nullptr;
  auto request = std::make_shared<AssetBundleRequest>();
  request->shared_ = std::make_shared<AssetBundleRequest::Shared>();
  request->bundle_ = weak_from_this();
  auto index = Find(asset_name);
  request->found_ = index && KindFits(AssetTypeOfPath(names_[*index]), type);
  request->type_ = type;
  if (request->found_ && loaded_[*index] && Changed(asset_name)) superseded_.push_back(std::move(loaded_[*index]));
  // Nothing to read, so the request is born done. The index 0 given to a missing name is not used,
  // because Asset() checks `found_` first.
  if (!request->found_ || loaded_[*index]) {
    request->index_ = index.value_or(0);
    request->shared_->done.store(true, std::memory_order_release);
    return request;
  }
  request->index_ = *index;
  // The worker captures the archive and path, not the bundle, which may be destroyed while it
  // reads.
  auto work = [shared = request->shared_, archive = archive_, i = *index, loose = loose_ ? path_ : std::string()] {
    auto bytes = loose.empty() ? ReadArchiveEntry(*archive, i) : ReadWholeFile(loose);
    std::lock_guard lock(shared->mutex);
    shared->ok = bytes.has_value();
    shared->error = bytes.error();
    if (bytes) shared->bytes = std::move(*bytes);
    shared->done.store(true, std::memory_order_release);
    shared->cv.notify_all();
  };
  if (!RunInBackground(work)) work();
  return request;
}

void AssetBundle::Unload(bool unload_all_loaded_objects) {
  // Only the first call counts: Unload(true) after Unload(false) destroys nothing.
  if (unloaded_) return;
  unloaded_ = true;
  if (archive_) {
    std::lock_guard lock(archive_->mutex);
    // Closes the zip but keeps the shared block, since queued reads may still lock its mutex.
    archive_->zip.reset();
  }
  if (unload_all_loaded_objects) {
    // Older makes of a changed loose file are destroyed along with the current ones. Without the
    // flag both lists keep their references until the bundle itself goes.
    for (auto* list : {&loaded_, &superseded_}) {
      for (auto& asset : *list) {
        if (asset) Object::Destroy(asset.get());
        asset.reset();
      }
    }
    superseded_.clear();
  }
  std::erase(LoadedBundles(), this);
}

// Returns a copy, so a caller can unload bundles while walking it; the pointers do not keep the
// bundles alive.
std::vector<AssetBundle*> AssetBundle::AllLoaded() { return LoadedBundles(); }

}  // namespace corvid
