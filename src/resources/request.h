#pragma once
// One load of an asset or a bundle: its state, result, error and progress.
// Created and registered only by ResourceManager, which takes the load
// references. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/io/asset_bundle.h"
#include "platform/core/object.h"
#include "resources/reference.h"

namespace corvid {

enum class LoadState { Init = 0, LoadAssetBundle = 1, LoadAsset = 2, Loaded = 3, Unload = 4 };

class Request : public Reference, public std::enable_shared_from_this<Request> {
 public:
  // The engine type to load (asset requests only).
  corvid::AssetType AssetType = corvid::AssetType::Object;
  // Script-visible; nothing native calls it.
  std::function<void(Request&)> Completed;
  // The asset's full path, or the bundle's name.
  std::string Name;
  // Script-visible; nothing native fills them.
  std::string Text;
  std::string Bytes;

  LoadState State() const { return m_State; }
  virtual bool IsDone() const { return m_State == LoadState::Loaded || m_State == LoadState::Unload; }
  virtual float Progress() const { return 1.0f; }
  virtual const std::optional<std::string>& Error() const { return m_Error; }
  virtual void SetError(std::optional<std::string> error) { m_Error = std::move(error); }
  virtual void Load();
  virtual void Unload();
  // Prunes the requirers when there are any; true while still loading.
  virtual bool Update();
  virtual void LoadImmediate() {}

  // The loaded engine object (for bundle requests the bundle); none once gone.
  Object* asset() const { return asset_.Get(); }

  // The resource manager's bookkeeping: whether its loading list holds this
  // request, which table registers it, its place in registration order, and
  // whether it is on the list of requests to look at for unloading.
  enum class Registry : uint8_t { None, Assets, Bundles };
  bool queued_ = false;
  bool watched_ = false;
  Registry registry_ = Registry::None;
  uint64_t sequence_ = 0;

 protected:
  friend class ResourceManager;
  void NoteMaybeUnused() override;
  void SetAsset(Object* object) { asset_ = object; }


  LoadState m_State = LoadState::Init;
  std::optional<std::string> m_Error;
  Handle<Object> asset_;
};

}  // namespace corvid
