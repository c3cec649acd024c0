#pragma once
// The engine's asset bundles. A bundle file is a zip archive whose entries are
// assets under their full asset paths ("Assets/Media/..."); the kind follows
// the ending: ".prefab" an ObjectTemplate (the scene JSON form), ".png" a
// Texture2D, anything else a TextAsset. Entries may be stored or deflated.
//
// A bundle of one loose file (LoadLooseFile) holds one asset read from a plain
// file: the development asset source's form, which rereads the file when it
// changed since its asset was made.
//
// A bundle owns the assets loaded from it; Unload(true) destroys them, so
// handles to them read as none. Bundles and their operations are used from the
// main thread; the reading of an asynchronous operation runs on the thread
// pool, and its result is taken on the main thread (reading it early waits).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/object.h"
#include "platform/data/error.h"

namespace corvid {

// The type a load asks for; Object accepts every kind.
enum class AssetType { Object, TextAsset, Texture2D, ObjectTemplate, AudioClip };

const char* AssetTypeName(AssetType type);
// "Object", "TextAsset", "Texture2D", "ObjectTemplate" (also "GameObject"), "AudioClip"; none otherwise.
std::optional<AssetType> AssetTypeFromName(std::string_view name);
// The kind of the asset stored under `path`, from its ending.
AssetType AssetTypeOfPath(std::string_view path);

class AssetBundle;
class AssetBundleRequest;
namespace detail {
struct BundleArchive;  // the open zip archive, shared with running reads
}

// A running asynchronous bundle load.
class AssetBundleCreateRequest {
 public:
  bool IsDone() const;
  float Progress() const { return IsDone() ? 1.0f : 0.0f; }
  // The bundle, or none when the file could not be read; waits when not done.
  std::shared_ptr<AssetBundle> Bundle();

 private:
  friend class AssetBundle;
  struct Shared;
  std::shared_ptr<Shared> shared_;
  bool taken_ = false;
  std::shared_ptr<AssetBundle> bundle_;
};

class AssetBundle : public Object, public std::enable_shared_from_this<AssetBundle> {
 public:
  ~AssetBundle() override;

  // Reads the archive's directory. `offset` and `length` select a region of
  // the file (a bundle stored inside the package); length 0 means to the end.
  // A failure, with the reason, when the file is missing or not a zip.
  static Result<std::shared_ptr<AssetBundle>> LoadFromFile(const std::string& path, uint64_t offset = 0,
                                                           uint64_t length = 0);
  // None when the load cannot be started (no engine to collect it on).
  static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path,
                                                                     uint64_t offset = 0,
                                                                     uint64_t length = 0);

  // A bundle whose one asset `asset_name` is the plain file `file`; none when
  // the file is missing. The asynchronous form is done at once.
  static std::shared_ptr<AssetBundle> LoadLooseFile(const std::string& file, const std::string& asset_name);
  static std::shared_ptr<AssetBundleCreateRequest> LoadLooseFileAsync(const std::string& file,
                                                                      const std::string& asset_name);

  const std::string& Path() const { return path_; }
  // A loose-file bundle whose file changed (time or size) since its asset was
  // made; the next LoadAsset makes it anew, and the old object lives on until
  // the bundle unloads, for those who still hold it.
  bool Changed(std::string_view asset_name) const;
  bool Contains(std::string_view asset_name) const;
  std::vector<std::string> GetAllAssetNames() const;

  // The asset under `asset_name` when its kind fits `type`; the same object on
  // every call until the bundle is unloaded. None when absent, of another
  // kind, unreadable or malformed (the reason goes to the log).
  Object* LoadAsset(std::string_view asset_name, AssetType type = AssetType::Object);
  // None when the bundle is unloaded.
  std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view asset_name,
                                                     AssetType type = AssetType::Object);

  // Closes the archive; with `unload_all_loaded_objects` every asset loaded
  // from it is destroyed as well.
  void Unload(bool unload_all_loaded_objects);
  bool Unloaded() const { return unloaded_; }

  // Every bundle not yet unloaded (the engine's list of loaded bundles).
  static std::vector<AssetBundle*> AllLoaded();

  // How an asset of a kind is made from its entry's bytes, for the kinds of
  // rooms above this one (textures, audio clips): the engine layer's root
  // sets them as the program starts. A kind with no maker fails to load, with
  // a log line. Static initialisation or main thread.
  using AssetMaker = std::shared_ptr<Object> (*)(std::string name, std::string bytes);
  static void SetAssetMaker(AssetType type, AssetMaker maker);

 private:
  friend class AssetBundleRequest;
  friend class AssetBundleCreateRequest;
  AssetBundle();

  // Reads the bytes of an entry; thread-safe. A failure when absent or unreadable.
  Result<std::string> ReadEntry(size_t index) const;
  // Builds (main thread) the asset object for an entry whose bytes were read.
  Object* MakeAsset(size_t index, std::string bytes);
  std::optional<size_t> Find(std::string_view asset_name) const;
  void TakeEntries(std::vector<std::string> names);

  std::string path_;
  std::shared_ptr<detail::BundleArchive> archive_;
  std::vector<std::string> names_;                      // entry names, archive order
  std::unordered_map<std::string_view, size_t> index_;  // name -> entry (keys in names_)
  std::vector<std::shared_ptr<Object>> loaded_;         // by entry index; null until loaded
  bool unloaded_ = false;
  bool loose_ = false;                                  // path_ is the asset's own file
  int64_t loose_stamp_ = -1;                            // its time and size when its asset was made
  std::vector<std::shared_ptr<Object>> superseded_;     // older makes of a changed loose file
};

// A running asynchronous asset load.
class AssetBundleRequest {
 public:
  bool IsDone() const;
  float Progress() const { return IsDone() ? 1.0f : 0.0f; }
  // The asset, or none; waits when not done. Main thread.
  Object* Asset();

 private:
  friend class AssetBundle;
  struct Shared;
  std::shared_ptr<Shared> shared_;
  bool taken_ = false;
  Handle<Object> asset_;
  std::weak_ptr<AssetBundle> bundle_;
  size_t index_ = 0;
  AssetType type_ = AssetType::Object;
  bool found_ = false;
};

}  // namespace corvid
