/*
 * Maps asset paths to bundles, hands out reference-counted load requests and unloads them once
 * unused. Reading the manifest fills the path, dependency and script tables of one shared State,
 * and this has to happen before manifest assets are loaded. A load looks its request up by name,
 * or creates, loads and registers it, and then delivers the result at once or queues the request.
 * Update has to be called regularly: it polls the queues, runs the waiting callbacks and unloads
 * unused assets before unused bundles. Giving back a reference only lowers a count; the unloading
 * waits for the next Update.
 */
#include "resources/resource_manager.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include "boot/lua_manager.h"
#include "boot/modules_mgr.h"
#include "platform/app/application.h"
#include "platform/core/process_state.h"
#include "platform/data/json_document.h"
#include "platform/io/development_assets.h"
#include "platform/core/log.h"
#include "platform/io/package_file.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"

namespace corvid {

bool ResourceManager::DebugLog = false;

namespace {

// Asset path -> bundle position, for the hundred thousand paths of a large
// manifest: one flat table probed linearly, so that reading the manifest
// costs no allocation per path and a lookup touches one or two cache lines
// (a node-based map spent more on its nodes than the JSON parse itself).
// Keys point into text that outlives the table.
class PathIndex {
 public:
  // The probe loop has no bound of its own: it ends at an empty slot, and Set and SetAll keep at
  // least half of the slots empty. With 16 slots a hash of 18 starts at slot 2 and goes on to slot
  // 3 when another key sits there. The text is compared only when the full hashes agree.
  const uint32_t* Find(std::string_view key) const {
    if (slots_.empty()) return nullptr;
    const uint64_t h = Hash(key);
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (!slot.data) return nullptr;
      if (slot.hash == h && std::string_view(slot.data, slot.size) == key) return &slot.value;
    }
  }
  size_t count(std::string_view key) const { return Find(key) ? 1 : 0; }
  struct Entry {
    std::string_view key;
    uint32_t value;
  };
  // Stores every entry in order, a later one replacing an earlier one of the
  // same key. The table is far larger than the caches: the slot of an entry
  // a few places ahead is fetched while this one is stored.
  void SetAll(const std::vector<Entry>& entries) {
    // Every entry is counted as new, so duplicates merely leave the table roomier. The growth has
    // to come first, because Store does not grow and the prefetch below uses the final mask.
    reserve(size_ + entries.size());
    constexpr size_t kAhead = 8;
    std::vector<uint64_t> hashes(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) hashes[i] = Hash(entries[i].key);
    for (size_t i = 0; i < entries.size(); ++i) {
      if (i + kAhead < entries.size()) __builtin_prefetch(&slots_[hashes[i + kAhead] & mask_], 1);
      Store(hashes[i], entries[i].key, entries[i].value);
    }
  }
  // Stores `value` under `key`, replacing an earlier one.
  void Set(std::string_view key, uint32_t value) {
    // Keeps the table at most half full: with 16 slots the 8th key still fits, and the 9th doubles
    // the table to 32. An existing key is counted as new here too, so replacing a value may also
    // grow the table.
    if ((size_ + 1) * 2 > slots_.size()) Grow(std::max<size_t>(16, slots_.size() * 2));
    Store(Hash(key), key, value);
  }

  // The caller must have made room, since the loop relies on finding a free slot or the same key.
  // For a key already present only the value changes: the slot goes on pointing at the text of the
  // first insertion, so that text has to stay alive even after a later manifest lists the same
  // path.
  void Store(uint64_t h, std::string_view key, uint32_t value) {
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (!slot.data) {
        slot = {h, key.data(), static_cast<uint32_t>(key.size()), value};
        ++size_;
        return;
      }
      if (slot.hash == h && std::string_view(slot.data, slot.size) == key) {
        slot.value = value;
        return;
      }
    }
  }

  void reserve(size_t n) {
    // Doubling from 16 keeps the capacity a power of two, as the mask requires: 100 keys need 200
    // slots and get 256.
    size_t capacity = 16;
    while (capacity < n * 2) capacity *= 2;
    if (capacity > slots_.size()) Grow(capacity);
  }
  size_t size() const { return size_; }
  void clear() {
    slots_.clear();
    size_ = 0;
    mask_ = 0;
  }

 private:
  struct Slot {
    uint64_t hash;
    const char* data;  // null: empty (a key of no bytes still points somewhere)
    uint32_t size;
    uint32_t value;
  };
  static uint64_t Hash(std::string_view key) { return std::hash<std::string_view>()(key); }
  // The capacity must be a power of two, so that capacity - 1 masks the low bits of a hash. Old
  // slots are placed again by their stored hash, without comparing text, because their keys
  // already differ from one another.
  void Grow(size_t capacity) {
    std::vector<Slot> old(capacity, Slot{0, nullptr, 0, 0});
    old.swap(slots_);
    mask_ = capacity - 1;
    for (const Slot& slot : old) {
      if (!slot.data) continue;
      size_t i = slot.hash & mask_;
      while (slots_[i].data) i = (i + 1) & mask_;
      slots_[i] = slot;
    }
  }
  std::vector<Slot> slots_;
  size_t size_ = 0;
  size_t mask_ = 0;
};

// Everything the manager changes at run time, apart from the flags that each request carries
// itself. The lists hold shared pointers, so a request taken out of its map stays alive until the
// step that is working on it has finished.
struct State {
  // The bundle names of every manifest read, one after the other; asset path ->
  // position in this list. A second read appends, so the entries it does not
  // overwrite still name the bundle of the manifest that listed them.
  std::vector<std::string> bundle_names;
  // Keys point into the parsed manifests, which stay for the run: a hundred
  // thousand paths are not copied once more.
  std::vector<JsonDocument> manifests;
  // Values are positions in bundle_names, so names may be appended there but not removed or
  // reordered while this table is in use.
  PathIndex asset2bundle;  // m_Asset2Bundle
  std::unordered_map<std::string, std::vector<std::string>> bundle_deps;  // m_BundleDepMap
  // Directory -> script entries, both in the form that ScriptEntry builds.
  std::unordered_map<std::string, std::vector<std::string>> lua_files;    // m_LuaFileSystem

  // m_AssetMap and m_BunldeMap: lookup by name, and the order of registration
  // that the per-frame step walks.
  std::unordered_map<std::string, std::shared_ptr<AssetRequest>> asset_map;
  std::unordered_map<std::string, std::shared_ptr<BundleRequest>> bundle_map;
  // Holds the same requests as bundle_map, so a request has to be added to or removed from both.
  std::vector<std::shared_ptr<BundleRequest>> bundle_order;
  uint64_t sequence = 0;

  // Only a request whose count fell below 1, or that has requirers, can be
  // found unused; the per-frame step looks at these instead of every request.
  std::vector<std::shared_ptr<AssetRequest>> watch_assets;
  std::vector<std::shared_ptr<BundleRequest>> watch_bundles;

  // The queued_ flag of a request is set when it is pushed here, which keeps a second load of the
  // same path from queueing it twice.
  std::vector<std::shared_ptr<AssetRequest>> loading_assets;   // m_LoadingAssets
  std::vector<std::shared_ptr<AssetRequest>> unused_assets;    // m_UnusedAssets
  std::vector<std::shared_ptr<BundleRequest>> loading_bundles;  // m_LoadingBundles
  std::vector<std::shared_ptr<BundleRequest>> unused_bundles;   // m_UnusedBundles
  // Keyed by raw pointer. That works because a callback is stored only for a queued request, and
  // the loading list keeps such a request alive.
  std::unordered_map<const AssetRequest*, std::vector<OnResourceLoaded>> callbacks;  // m_Asset2Callback
  // The development asset source's bundles: loose file -> the asset path it
  // holds. A file path begins with "/", which no manifest's bundle name can.
  std::unordered_map<std::string, std::string> loose_bundles;
};

State& S() {
  static State state;
  return state;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Removes by identity in a single pass over `order`, however many requests are gone, and keeps the
// order of the rest.
template <class T>
void RemoveFrom(std::vector<std::shared_ptr<T>>& order, const std::vector<std::shared_ptr<T>>& gone) {
  if (gone.empty()) return;
  std::unordered_set<const T*> set;
  for (auto& g : gone) set.insert(g.get());
  std::erase_if(order, [&](const std::shared_ptr<T>& r) { return set.count(r.get()) != 0; });
}

// The script entry of an asset path under `root`, or false (step 5.2-5.4 of reading).
bool ScriptEntry(const std::string& key, std::string_view root, std::string* dir, std::string* entry) {
  // With the root "Lua", the key "Assets/Lua/ui/main.lua.bytes" has i = 7 and j = 13, which gives
  // the directory "Lua/ui" and the entry "Lua/ui/main". The root must start before the last slash,
  // so a match within the file name alone is refused.
  size_t i = key.find(root);
  if (i == std::string::npos) return false;
  size_t j = key.rfind('/');
  if (j == std::string::npos || !(i < j)) return false;
  *dir = key.substr(i, j - i);
  std::string name = key;
  static constexpr std::string_view kBytes = ".lua.bytes";
  for (size_t p; (p = name.find(kBytes)) != std::string::npos;) name.erase(p, kBytes.size());
  // A name that did not end in ".lua.bytes" loses its last extension here instead.
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  size_t slash = name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  *entry = *dir + "/" + name;
  return true;
}

// Expects the caller to have taken its reference already. A synchronous call that meets an
// unfinished asynchronous request pushes it through LoadImmediate first. A finished request logs
// its error and calls back before this returns, with a null asset if the load gave none; otherwise
// the request is queued and the callback waits for Update.
void DeliverAsset(const std::shared_ptr<AssetRequest>& req, bool async, const OnResourceLoaded& callback) {
  if (!req->IsDone() && !async && dynamic_cast<AssetRequestAsync*>(req.get())) req->LoadImmediate();
  if (req->IsDone()) {
    if (req->Error()) Log::Error(*req->Error());
    if (callback) callback(req->asset());
    return;
  }
  auto& s = S();
  if (!req->queued_) {
    req->queued_ = true;
    s.loading_assets.push_back(req);
  }
  if (callback) s.callbacks[req.get()].push_back(callback);
}

// Does the same for bundles but has no callback and logs nothing: a bundle's error stays on the
// request for the caller to read.
void DeliverBundle(const std::shared_ptr<BundleRequest>& req, bool async) {
  if (!req->IsDone() && !async && dynamic_cast<BundleRequestAsync*>(req.get())) req->LoadImmediate();
  if (!req->IsDone() && !req->queued_) {
    req->queued_ = true;
    S().loading_bundles.push_back(req);
  }
}

std::shared_ptr<AssetRequest> LoadAssetImpl(const std::string& path, bool async, const OnResourceLoaded& callback,
                                            AssetType type) {
  auto& s = S();
  std::string full = ResourceManager::ResolvePath(path);
  // Every successful call, first or repeated, adds one load reference that has to be given back.
  // On a hit the `type` argument has no effect, and the type of the first load stays.
  if (auto it = s.asset_map.find(full); it != s.asset_map.end()) {
    auto req = it->second;
    req->Retain();
    req->ReloadChanged();
    DeliverAsset(req, async, callback);
    return req;
  }
  std::string bundle;
  if (const uint32_t* listed = s.asset2bundle.Find(full)) {
    bundle = s.bundle_names[*listed];
  } else if (auto file = DevelopmentAssets::Locate(full)) {
    bundle = *file;
    // LoadBundleImpl takes LooseAsset from this table by bundle name, so the entry must exist
    // before that bundle is requested.
    s.loose_bundles[bundle] = full;
  } else {
    Log::Error("Asset:" + full + " is not in asset_manifest.json");
    return nullptr;
  }
  std::shared_ptr<AssetRequest> req;
  if (async) req = std::make_shared<AssetRequestAsync>(full, bundle);
  else req = std::make_shared<AssetRequestSync>(full, bundle);
  req->AssetType = type;
  // From here on a lookup of the same path finds this request, including one made while Load is
  // running.
  s.asset_map.emplace(full, req);
  req->registry_ = Request::Registry::Assets;
  req->sequence_ = ++s.sequence;
  req->Load();
  // Must come before the delivery: the callback that LoadObjectAsync passes releases this
  // reference, and it may run inside DeliverAsset.
  req->Retain();
  DeliverAsset(req, async, callback);
  if (ResourceManager::DebugLog) Log::Info("LoadAsset:" + full);
  return req;
}

std::shared_ptr<BundleRequest> LoadBundleImpl(const std::string& name, bool async) {
  auto& s = S();
  // A bundle that failed to open without throwing is registered like any other, so repeated calls
  // get the same failed request until it is unloaded. After a throw nothing is registered, and the
  // next call starts afresh.
  if (auto it = s.bundle_map.find(name); it != s.bundle_map.end()) {
    auto req = it->second;
    req->Retain();
    DeliverBundle(req, async);
    return req;
  }
  std::shared_ptr<BundleRequest> req;
  if (async) req = std::make_shared<BundleRequestAsync>();
  else req = std::make_shared<BundleRequestSync>();
  req->Name = name;
  if (auto loose = s.loose_bundles.find(name); loose != s.loose_bundles.end()) req->LooseAsset = loose->second;
  req->Load();  // may throw: the request is then not registered
  req->Retain();
  s.bundle_map.emplace(name, req);
  s.bundle_order.push_back(req);
  req->registry_ = Request::Registry::Bundles;
  req->sequence_ = ++s.sequence;
  DeliverBundle(req, async);
  if (ResourceManager::DebugLog)
    Log::Info("Load assetbundle name: " + name + ", async:" + (async ? "True" : "False"));
  return req;
}

// Steps 3 and 6 of the per-frame step: the watched requests that are done and
// unused, in registration order. Requests that can no longer become unused on
// their own (a count of 1 or more and no requirers) leave the watch list.
template <class T>
void FindUnused(std::vector<std::shared_ptr<T>>& watch, Request::Registry registry,
                std::vector<std::shared_ptr<T>>& unused) {
  // Compacts the list in place, with `kept` as the next free position: if the middle one of three
  // requests leaves, the third moves from index 2 to 1 and the resize cuts the list to two.
  size_t kept = 0;
  for (size_t i = 0; i < watch.size(); ++i) {
    auto& req = watch[i];
    bool keep = false;
    // A request unregistered since it was put on the list no longer matches, and simply drops off.
    if (req->registry_ == registry) {
      // IsUnused prunes the requirers first, so the count and the list tested on the next line are
      // up to date. A request still loading is not unloaded even with a count of 0; it stays
      // watched until it is done.
      if (req->IsDone() && req->IsUnused()) unused.push_back(req);
      else keep = req->RefCount() < 1 || req->checkRequires();
    }
    if (keep) {
      if (kept != i) watch[kept] = std::move(req);
      ++kept;
    } else {
      req->watched_ = false;
    }
  }
  watch.resize(kept);
  // The watch list is in the order in which requests were noted, so registration order has to be
  // restored by sequence number.
  std::sort(unused.begin(), unused.end(), [](const auto& a, const auto& b) { return a->sequence_ < b->sequence_; });
}

// With the registry at None, Watch puts the request on no list and FindUnused ignores it, even if
// someone still holds the request and releases it later.
void Unregister(Request& req) {
  req.registry_ = Request::Registry::None;
  req.queued_ = false;
}

// The instance of a template, or the asset itself; none when instantiation fails.
Object* ResultOf(Object* asset) {
  // A null asset fails the cast and comes back as null.
  if (auto* tmpl = dynamic_cast<ObjectTemplate*>(asset)) {
    try {
      return tmpl->Instantiate();
    } catch (const std::exception& e) {
      Log::Error(e.what());
      return nullptr;
    }
  }
  return asset;
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  // Reading through rdbuf leaves the state of `in` as the open left it, so this catches a file
  // that could not be opened. An empty file gives an empty string.
  if (!in && !in.eof()) throw ResourceError("cannot read " + path);
  return out.str();
}

}  // namespace

void ResourceManager::Init() {
  if (Application::IsMobilePlatform() && !PackageFile::Installed())
    Log::Warning("ResourceManager: no installed package; bundles can only come from the persistent folder");
  ReadManifest();
}

void ResourceManager::ReadManifest() {
  // On other platforms no manifest is read here, and paths are then found through
  // DevelopmentAssets unless ReadManifestText is called directly.
  if (!Application::IsMobilePlatform()) return;
  std::string text;
  const std::string persistent = Application::PersistentDataPath() + "/assets_manifest.json";
  std::error_code ec;
  // A persistent manifest is used in place of the packaged one; the two are not merged.
  if (!Application::PersistentDataPath().empty() && std::filesystem::is_regular_file(persistent, ec)) {
    text = ReadFileText(persistent);
  } else {
    auto package = PackageFile::Installed();
    auto packaged = package ? package->ReadStreaming("assets_manifest.json") : std::nullopt;
    if (!packaged) throw ResourceError("assets_manifest.json is neither in the persistent folder nor in the package");
    text = std::move(*packaged);
  }
  ReadManifestText(text, LuaManager::GetLuaArchFile());
}

// Reports each fault as a ResourceError but does not roll back: what was stored before the fault
// stays. The order matters, since names come first and both the asset and the dependency indices
// are checked against them.
void ResourceManager::ReadManifestText(std::string_view text, std::string_view lua_root) {
  auto& s = S();
  static constexpr std::string_view kFile = "assets_manifest.json";
  auto fail = [](const std::string& what) { throw ResourceError(std::string(kFile) + ": " + what); };
  JsonDocument doc;
  try {
    doc = JsonDocument::Parse(text, kFile);
  } catch (const JsonParseError& e) {
    throw ResourceError(e.what());
  }
  // The document moves into the state before views are taken from it, because asset2bundle keeps
  // views of its member names long after this call.
  s.manifests.push_back(std::move(doc));
  JsonView root = s.manifests.back().Root();
  JsonView bundles = root["bundles"];
  if (!bundles.IsArray()) fail("\"bundles\" is missing or not an array");
  std::vector<std::string> names;
  names.reserve(bundles.Size());
  for (size_t i = 0; i < bundles.Size(); ++i) {
    JsonView name = bundles[i]["name"];
    if (!name.IsString()) fail("bundles[" + std::to_string(i) + "] has no \"name\" string");
    // GetBundlePath joins these names into file paths, so they are checked before any name of this
    // manifest is stored.
    if (!IsSafeBundleName(name.GetString()))
      fail("bundles[" + std::to_string(i) + "]: the name \"" + std::string(name.GetString()) +
           "\" would lead outside the bundle folders");
    names.emplace_back(name.GetString());
  }
  // Indices in a manifest count from its own first bundle. If 3 names are stored already, base is
  // 3 and this manifest's index 1 becomes position 4.
  const size_t base = s.bundle_names.size();
  s.bundle_names.insert(s.bundle_names.end(), names.begin(), names.end());

  JsonView assets = root["assets"];
  if (!assets.IsObject()) fail("\"assets\" is missing or not an object");
  std::vector<PathIndex::Entry> entries;
  entries.reserve(assets.Size());
  std::string dir, entry;
  for (size_t m = 0; m < assets.Size(); ++m) {
    std::string_view key = assets.MemberName(m);
    JsonView index = assets.MemberValue(m);
    // The range is checked against this manifest's names, not against the whole list, so an index
    // cannot reach a bundle of another manifest.
    if (!index.IsInt64() || index.GetInt64() < 0 || index.GetInt64() >= static_cast<int64_t>(names.size())) {
      s.asset2bundle.SetAll(entries);  // the entries before the fault stay, as they always have
      fail("asset \"" + std::string(key) + "\": bundle index " + index.ToString() + " is out of range");
    }
    // Collected first and stored in one go, so that SetAll sizes the table once and can prefetch.
    entries.push_back({key, static_cast<uint32_t>(base + static_cast<size_t>(index.GetInt64()))});
    if (key.find(lua_root) != std::string_view::npos && ScriptEntry(std::string(key), lua_root, &dir, &entry))
      s.lua_files[dir].push_back(entry);
  }
  s.asset2bundle.SetAll(entries);

  for (size_t i = 0; i < bundles.Size(); ++i) {
    JsonView deps = bundles[i]["deps"];
    if (!deps.IsArray()) fail("bundles[" + std::to_string(i) + "] has no \"deps\" array");
    // No entry is stored for an empty list; GetBundleDependencies answers with an empty list for a
    // name it does not find.
    if (deps.Size() == 0) continue;
    std::vector<std::string> dep_names;
    for (size_t d = 0; d < deps.Size(); ++d) {
      JsonView n = deps[d];
      if (!n.IsInt64() || n.GetInt64() < 0 || n.GetInt64() >= static_cast<int64_t>(names.size()))
        fail("bundles[" + std::to_string(i) + "].deps[" + std::to_string(d) + "] is out of range");
      dep_names.push_back(names[static_cast<size_t>(n.GetInt64())]);
    }
    // Replaces the whole list that an earlier manifest gave for the same bundle name. Dependencies
    // are kept as names, so they do not depend on positions.
    s.bundle_deps[names[i]] = std::move(dep_names);
  }
}

// The registry tag decides which list and which cast fit the request. The list gets a shared
// pointer, so the request outlives its map entry for as long as it is watched.
void ResourceManager::Watch(Request& req) {
  auto& s = S();
  req.watched_ = true;
  if (req.registry_ == Request::Registry::Assets)
    s.watch_assets.push_back(std::static_pointer_cast<AssetRequest>(req.shared_from_this()));
  else if (req.registry_ == Request::Registry::Bundles)
    s.watch_bundles.push_back(std::static_pointer_cast<BundleRequest>(req.shared_from_this()));
}

// Drops asset requests without calling their Unload, and waiting callbacks without running them.
// Bundles are unloaded together with the objects loaded from them, but their requests stay
// registered; Reset is what removes those.
void ResourceManager::Shutdown() {
  auto& s = S();
  s.asset2bundle.clear();
  for (auto& [name, req] : s.asset_map) Unregister(*req);
  s.asset_map.clear();
  s.watch_assets.clear();
  s.loading_assets.clear();
  s.unused_assets.clear();
  s.loading_bundles.clear();
  s.unused_bundles.clear();
  s.callbacks.clear();
  for (auto& req : s.bundle_order) {
    req->queued_ = false;
    req->Unload();
  }
}

void ResourceManager::Reset() {
  Shutdown();
  // Callers may still hold requests after the state is replaced. Clearing the registry first keeps
  // a late release from putting such a request on a watch list of the new state.
  for (auto& req : S().bundle_order) Unregister(*req);
  S() = State();
}
CORVID_PROCESS_RESET(ResourceManager, &ResourceManager::Reset);

void ResourceManager::Update() {
  auto& s = S();
  // 1-2: pump loading assets, completing the finished ones.
  for (size_t i = 0; i < s.loading_assets.size();) {
    // A copy rather than a reference: the callbacks below may load further assets and make this
    // vector reallocate, and the erase drops the list's own pointer.
    auto req = s.loading_assets[i];
    if (req->Update()) {
      ++i;
      continue;
    }
    // The index is not advanced, since the next request moves into this position.
    s.loading_assets.erase(s.loading_assets.begin() + static_cast<std::ptrdiff_t>(i));
    req->queued_ = false;
    if (req->Error()) Log::Error(*req->Error());
    if (auto it = s.callbacks.find(req.get()); it != s.callbacks.end()) {
      // Moved out and erased before the calls, because a callback may start loads that add to this
      // map and invalidate the iterator.
      auto callbacks = std::move(it->second);
      s.callbacks.erase(it);
      for (auto& cb : callbacks) cb(req->asset());
    }
  }
  // 3-4: unload unused assets; this gives back their bundle references.
  FindUnused(s.watch_assets, Request::Registry::Assets, s.unused_assets);
  for (auto& req : s.unused_assets) {
    // The request outlives this erase through unused_assets, which is cleared only after the loop.
    s.asset_map.erase(req->Name);
    Unregister(*req);
    req->Unload();
    if (DebugLog) Log::Info("Unload unused asset:" + req->Name);
  }
  s.unused_assets.clear();
  // 5: pump loading bundles.
  for (size_t i = 0; i < s.loading_bundles.size();) {
    auto& req = s.loading_bundles[i];
    if (req->Update()) {
      ++i;
      continue;
    }
    // `req` refers to the list element itself, so the flag has to be cleared before the erase.
    req->queued_ = false;
    s.loading_bundles.erase(s.loading_bundles.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // 6-7: unload unused bundles, with every object loaded from them.
  FindUnused(s.watch_bundles, Request::Registry::Bundles, s.unused_bundles);
  for (auto& req : s.unused_bundles) {
    Unregister(*req);
    req->Unload();
    s.bundle_map.erase(req->Name);
    if (DebugLog) Log::Info("Unload unused bundle:" + req->Name);
  }
  // Done once for the whole batch, and before the clear, since unused_bundles is the list of what
  // to remove.
  RemoveFrom(s.bundle_order, s.unused_bundles);
  s.unused_bundles.clear();
}

std::shared_ptr<AssetRequest> ResourceManager::LoadAsset(const std::string& path, AssetType type) {
  return LoadAssetImpl(path, false, nullptr, type);
}

std::shared_ptr<AssetRequest> ResourceManager::LoadAssetAsync(const std::string& path, OnResourceLoaded callback,
                                                              AssetType type) {
  return LoadAssetImpl(path, true, callback, type);
}

// Swaps the load reference for one tied to the result: the count goes from 1 to 2 with Require and
// back to 1 with Release. Once the result is gone, pruning brings the count to 0 and Update
// unloads the asset. If instantiation fails, nothing is tied and the release alone leaves the
// request unused.
Object* ResourceManager::LoadObject(const std::string& path) {
  auto req = LoadAsset(path, AssetType::Object);
  if (!req) return nullptr;
  if (!req->asset()) {
    req->Release();
    return nullptr;
  }
  Object* result = ResultOf(req->asset());
  if (result) req->Require(result);
  req->Release();
  return result;
}

void ResourceManager::LoadObjectAsync(const std::string& path, OnResourceLoaded callback) {
  LoadAssetAsync(path, [path, callback](Object* asset) {
    auto& s = S();
    // The callback receives only the asset, so its request is looked up again under the resolved
    // path.
    auto it = s.asset_map.find(ResolvePath(path));
    std::shared_ptr<AssetRequest> req = it == s.asset_map.end() ? nullptr : it->second;
    // The count may drop to 0 here before Require raises it again. That does no harm, because a
    // low count is acted on only in Update's later unload step.
    if (req) req->Release();
    Object* result = nullptr;
    if (req && asset) {
      result = ResultOf(asset);
      if (result) req->Require(result);
    }
    if (callback) callback(result);
  });
}

void ResourceManager::UnloadAsset(const std::shared_ptr<AssetRequest>& req) {
  if (req) req->Release();
}

void ResourceManager::UnloadAsset(const std::string& path) {
  auto& s = S();
  // The path is looked up as given, without ResolvePath, so it has to be the full path under which
  // the request is registered.
  if (auto it = s.asset_map.find(path); it != s.asset_map.end()) it->second->Release();
}

bool ResourceManager::AssetExist(const std::string& path) {
  const std::string full = ResolvePath(path);
  return S().asset2bundle.count(full) != 0 || DevelopmentAssets::Locate(full).has_value();
}

std::shared_ptr<BundleRequest> ResourceManager::LoadBundle(const std::string& bundleName) {
  return LoadBundleImpl(bundleName, false);
}

std::shared_ptr<BundleRequest> ResourceManager::LoadBundleAsync(const std::string& bundleName) {
  return LoadBundleImpl(bundleName, true);
}

void ResourceManager::UnloadBundle(const std::shared_ptr<BundleRequest>& req) {
  if (req) req->Release();
}

std::vector<std::string> ResourceManager::GetBundleDependencies(const std::string& bundleName) {
  auto& deps = S().bundle_deps;
  auto it = deps.find(bundleName);
  return it == deps.end() ? std::vector<std::string>{} : it->second;
}

std::string ResourceManager::GetBundlePath(std::string_view bundleName) {
  // Tested here as well as in the overload, so that these names need no Modules_Mgr instance.
  if (StartsWith(bundleName, "base_lua32")) return "Lua32/" + std::string(bundleName);
  if (StartsWith(bundleName, "base_lua64")) return "Lua64/" + std::string(bundleName);
  return GetBundlePath(bundleName, Modules_Mgr::Instance());
}

std::string ResourceManager::GetBundlePath(std::string_view bundleName, const Modules_Mgr& modules) {
  if (StartsWith(bundleName, "base_lua32")) return "Lua32/" + std::string(bundleName);
  if (StartsWith(bundleName, "base_lua64")) return "Lua64/" + std::string(bundleName);
  // With a module directory "core", the bundle "ui/icons" becomes "Bundle/core/ui/icons".
  return "Bundle/" + modules.GetModuleDir(bundleName) + "/" + std::string(bundleName);
}

// Splits at "/" and requires every part to be a real name: "ui/icons" passes, "a/../b" fails on
// its second part, and "/a", "a/" and "a//b" fail on an empty one. Since no accepted name begins
// with "/", manifest names cannot collide with the file paths in loose_bundles.
bool ResourceManager::IsSafeBundleName(std::string_view name) {
  if (name.empty() || name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos)
    return false;
  size_t start = 0;
  while (true) {
    size_t slash = name.find('/', start);
    std::string_view part = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// `dir` has to start with the script root and carry no trailing slash, as in "Lua/ui".
std::vector<std::string> ResourceManager::GetLuaFiles(const std::string& dir) {
  auto& files = S().lua_files;
  auto it = files.find(dir);
  return it == files.end() ? std::vector<std::string>{} : it->second;
}

// Points into the map, so the result holds only until that request is unregistered; adding other
// requests does not move it. Copy the shared pointer to keep the request longer.
const std::shared_ptr<AssetRequest>* ResourceManager::FindAssetRequest(const std::string& full_path) {
  auto& map = S().asset_map;
  auto it = map.find(full_path);
  return it == map.end() ? nullptr : &it->second;
}

const std::shared_ptr<BundleRequest>* ResourceManager::FindBundleRequest(const std::string& bundle_name) {
  auto& map = S().bundle_map;
  auto it = map.find(bundle_name);
  return it == map.end() ? nullptr : &it->second;
}

// Covers manifest entries only: a path known just to DevelopmentAssets gives an empty string.
std::string ResourceManager::BundleOfAsset(const std::string& full_path) {
  auto& s = S();
  const uint32_t* it = s.asset2bundle.Find(full_path);
  return it ? s.bundle_names[*it] : std::string();
}

size_t ResourceManager::LoadingAssetCount() { return S().loading_assets.size(); }
// Counts registered requests, including those still loading or failed.
size_t ResourceManager::LiveAssetCount() { return S().asset_map.size(); }
size_t ResourceManager::LiveBundleCount() { return S().bundle_map.size(); }

}  // namespace corvid
