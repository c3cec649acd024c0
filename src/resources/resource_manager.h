#pragma once
// ResourceManager: the static service through which everything that is not a
// built-in resource is loaded. It reads "assets_manifest.json" (which bundle
// holds each asset, which bundles each bundle depends on), keeps one request
// per asset path and per bundle name, and unloads what nobody uses in its
// per-frame step. Main thread only.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/data/error.h"
#include "resources/asset_request.h"
#include "resources/bundle_request.h"

namespace corvid {

class Modules_Mgr;

// A manifest that cannot be read, or a bundle that is in no place at all.
class ResourceError : public Error {
 public:
  using Error::Error;
};

// Gets the loaded engine object, or none.
using OnResourceLoaded = std::function<void(Object*)>;

class ResourceManager {
 public:
  static constexpr const char* MEDIA_PATH = "Assets/Media/";
  // When true, loads and unloads are written to the log.
  static bool DebugLog;

  // Prepares the package reader, then ReadManifest (throws ResourceError).
  static void Init();
  // Drops every request and waiting callback and unloads every bundle.
  static void Shutdown();
  // The per-frame step: pump loads, deliver completions, unload the unused.
  static void Update();
  // Android and iOS only; elsewhere the tables stay empty. Throws ResourceError.
  static void ReadManifest();
  // Reads a manifest text as ReadManifest does, on any platform (tools, tests).
  static void ReadManifestText(std::string_view text, std::string_view lua_root);

  // `type` Object accepts any asset. None when the manifest does not list the path.
  static std::shared_ptr<AssetRequest> LoadAsset(const std::string& path,
                                                 AssetType type = AssetType::Object);
  static std::shared_ptr<AssetRequest> LoadAssetAsync(const std::string& path, OnResourceLoaded callback,
                                                      AssetType type = AssetType::Object);
  // A new instance for an object template, otherwise the asset; the request
  // stays loaded while the result lives.
  static Object* LoadObject(const std::string& path);
  static void LoadObjectAsync(const std::string& path, OnResourceLoaded callback);
  static void UnloadAsset(const std::shared_ptr<AssetRequest>& req);
  // `path` is the full path the request is registered under (not resolved).
  static void UnloadAsset(const std::string& path);
  static bool AssetExist(const std::string& path);

  static std::shared_ptr<BundleRequest> LoadBundle(const std::string& bundleName);
  static std::shared_ptr<BundleRequest> LoadBundleAsync(const std::string& bundleName);
  static void UnloadBundle(const std::shared_ptr<BundleRequest>& req);
  static std::vector<std::string> GetBundleDependencies(const std::string& bundleName);

  static std::string GetBundlePath(std::string_view bundleName);
  // Whether a bundle name from a manifest or a map may become part of a file
  // path: a relative path of non-empty parts, none of them "." or "..", with
  // "/" between them and no "\\". Other names would reach files outside the
  // content folders.
  static bool IsSafeBundleName(std::string_view bundleName);
  // The same with a given module list (tools that build bundles).
  static std::string GetBundlePath(std::string_view bundleName, const Modules_Mgr& modules);
  static std::string ResolvePath(std::string_view path) { return std::string(MEDIA_PATH).append(path); }
  static std::vector<std::string> GetLuaFiles(const std::string& dir);
  // Does nothing; `callback` is never called.
  static void LoadSprite(const std::string& path, OnResourceLoaded callback) {}

  // A registered request whose count fell below 1 or that got a requirer: the
  // per-frame step looks at it (requests call this; nothing else needs to).
  static void Watch(Request& req);

  // Shutdown, then every table emptied as before the first use (tests, tools).
  static void Reset();

  // Read access for tools and tests.
  static const std::shared_ptr<AssetRequest>* FindAssetRequest(const std::string& full_path);
  static const std::shared_ptr<BundleRequest>* FindBundleRequest(const std::string& bundle_name);
  static std::string BundleOfAsset(const std::string& full_path);  // "" when unlisted
  static size_t LoadingAssetCount();
  static size_t LiveAssetCount();
  static size_t LiveBundleCount();
};

}  // namespace corvid
