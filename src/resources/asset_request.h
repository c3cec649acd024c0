#pragma once
// The load of one asset from its bundle. An asset request holds one reference
// on its bundle's request and one on each dependency bundle's request from its
// Load until its Unload. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "resources/bundle_request.h"

namespace corvid {

class AssetRequest : public Request {
 public:
  AssetRequest(std::string name, std::string bundle_name);

  void Retain() override { Request::Retain(); }
  void Release() override { Request::Release(); }
  // Gives back the bundle references; the state is not changed here.
  void Unload() override;

  const std::string& BundleName() const { return m_BundleName; }
  // A done request of the development asset source whose file changed since
  // it loaded takes the new asset (holders of the old one keep it); true then.
  bool ReloadChanged();

 protected:
  // Takes over the bundle request's error; true when that finished this request.
  bool TakeOverError(const BundleRequest& bundle);

  std::string m_BundleName;
  std::shared_ptr<BundleRequest> m_BundleReq;
  std::vector<std::shared_ptr<BundleRequest>> m_DepBundleReqs;
};

class AssetRequestSync : public AssetRequest {
 public:
  using AssetRequest::AssetRequest;
  void Load() override;
};

class AssetRequestAsync : public AssetRequest {
 public:
  using AssetRequest::AssetRequest;
  float Progress() const override;
  void Load() override;
  void Unload() override;
  bool Update() override;
  void LoadImmediate() override;

 private:
  void StartAssetLoad();

  std::shared_ptr<AssetBundleRequest> m_Handler;
};

}  // namespace corvid
