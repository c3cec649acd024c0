#pragma once
// The load of one asset bundle, synchronous or asynchronous. The request owns
// the engine bundle while loaded; unloading it unloads every object loaded
// from it. Main thread only.
#include <memory>

#include "resources/request.h"

namespace corvid {

class BundleRequest : public Request {
 public:
  // `asset` when it is an engine asset bundle, otherwise none.
  AssetBundle* Bundle() const { return dynamic_cast<AssetBundle*>(asset()); }
  void SetBundle(std::shared_ptr<AssetBundle> bundle);
  // Set for a bundle of the development asset source: `Name` is then the
  // loose file, and this the one asset path it holds.
  std::string LooseAsset;

 protected:
  // Finds the bundle file: the persistent copy, else the entry inside the
  // installed package. Throws ResourceError when neither exists.
  struct FileLocation {
    std::string path;
    uint64_t offset = 0;
    uint64_t length = 0;
  };

  FileLocation Locate() const;
  void UnloadBundle();

  std::shared_ptr<AssetBundle> owned_;
};

class BundleRequestSync : public BundleRequest {
 public:
  void Load() override;
  void Unload() override;
};

class BundleRequestAsync : public BundleRequest {
 public:
  float Progress() const override;
  void Load() override;
  void Unload() override;
  bool Update() override;
  void LoadImmediate() override;

 private:
  std::shared_ptr<AssetBundleCreateRequest> m_Handler;
};

}  // namespace corvid
