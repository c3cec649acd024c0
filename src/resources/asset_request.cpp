/*
 * Loads one asset out of its bundle after asking for that bundle and its dependencies. The
 * synchronous request does it all in Load. The asynchronous one only starts the bundles there;
 * repeated Update calls then wait for them, start the asset load and collect its result, while
 * LoadImmediate cuts the waiting short. Unload gives the bundle references back.
 */
#include "resources/asset_request.h"

#include "resources/resource_manager.h"

namespace corvid {

AssetRequest::AssetRequest(std::string name, std::string bundle_name) : m_BundleName(std::move(bundle_name)) {
  Name = std::move(name);
}

void AssetRequest::Unload() {
  // The pointers are dropped along with the references, so a second Unload releases nothing twice.
  if (m_BundleReq) {
    m_BundleReq->Release();
    m_BundleReq.reset();
  }
  for (auto& dep : m_DepBundleReqs) dep->Release();
  m_DepBundleReqs.clear();
  SetAsset(nullptr);
}

bool AssetRequest::TakeOverError(const BundleRequest& bundle) {
  // Copies the bundle's error even if there is none, which clears an earlier one here. An empty
  // message counts as no error.
  SetError(bundle.Error());
  if (Error() && !Error()->empty()) {
    m_State = LoadState::Loaded;
    return true;
  }
  return false;
}

bool AssetRequest::ReloadChanged() {
  if (!IsDone() || m_State == LoadState::Unload || !m_BundleReq) return false;
  AssetBundle* bundle = m_BundleReq->Bundle();
  if (!bundle || !bundle->Changed(Name)) return false;
  // Loads synchronously, for asynchronous requests too. If that fails, the asset is null, the
  // error is set and the result is still true.
  SetAsset(bundle->LoadAsset(Name, AssetType));
  SetError(asset() ? std::nullopt : std::optional<std::string>("asset(" + Name + ") load failed in bundle(" + m_BundleName + ")"));
  return true;
}

void AssetRequestSync::Load() {
  m_BundleReq = ResourceManager::LoadBundle(m_BundleName);
  for (const auto& name : ResourceManager::GetBundleDependencies(m_BundleName))
    m_DepBundleReqs.push_back(ResourceManager::LoadBundle(name));
  if (AssetBundle* bundle = m_BundleReq ? m_BundleReq->Bundle() : nullptr)
    SetAsset(bundle->LoadAsset(Name, AssetType));
  if (!asset()) SetError("asset(" + Name + ") load failed in bundle(" + m_BundleName + ")");
  m_State = LoadState::Loaded;
}

float AssetRequestAsync::Progress() const {
  if (IsDone()) return 1.0f;
  if (m_State == LoadState::Init) return 0.0f;
  if (m_Handler) return 0.3f + 0.7f * m_Handler->Progress();
  if (!m_BundleReq) return 1.0f;
  float sum = m_BundleReq->Progress();
  for (const auto& dep : m_DepBundleReqs) sum += dep->Progress();
  // Bundles make up the first 30 percent, the asset the remaining 70. A finished bundle with one
  // dependency at 0.5 gives 0.3 * 1.5 / 2 = 0.225; later, a handler at 0.5 gives 0.65.
  return 0.3f * sum / static_cast<float>(m_DepBundleReqs.size() + 1);
}

void AssetRequestAsync::Load() {
  m_BundleReq = ResourceManager::LoadBundleAsync(m_BundleName);
  for (const auto& name : ResourceManager::GetBundleDependencies(m_BundleName))
    m_DepBundleReqs.push_back(ResourceManager::LoadBundleAsync(name));
  m_State = LoadState::LoadAssetBundle;
}

void AssetRequestAsync::StartAssetLoad() {
  AssetBundle* bundle = m_BundleReq ? m_BundleReq->Bundle() : nullptr;
  m_Handler = bundle ? bundle->LoadAssetAsync(Name, AssetType) : nullptr;
}

// Returns true while there is more to wait for. An existing m_Handler marks the second phase, so
// the bundle checks below run only before the asset load starts.
bool AssetRequestAsync::Update() {
  if (!Request::Update()) return false;
  if (m_State == LoadState::Init) return true;
  if (m_Handler) {
    if (!m_Handler->IsDone()) return true;
    SetAsset(m_Handler->Asset());
    m_State = LoadState::Loaded;
    if (!asset()) SetError("LoadAssetAsync asset:" + Name + " is not in bundle:" + m_BundleName);
    return false;
  }
  if (!m_BundleReq->IsDone()) return true;
  if (TakeOverError(*m_BundleReq)) return false;
  for (const auto& dep : m_DepBundleReqs) {
    // Dependencies are checked in order, so an error in a later one shows only once those before
    // it are done.
    if (!dep->IsDone()) return true;
    if (TakeOverError(*dep)) return false;
  }
  StartAssetLoad();
  if (!m_Handler) {
    SetError("LoadAssetAsync handler is null");
    m_State = LoadState::Loaded;
    return false;
  }
  m_State = LoadState::LoadAsset;
  return true;
}

void AssetRequestAsync::LoadImmediate() {
  // Once the asset load is under way, the bundles have already finished and this part is skipped.
  if (m_State == LoadState::LoadAssetBundle) {
    m_BundleReq->LoadImmediate();
    if (TakeOverError(*m_BundleReq)) return;
    for (const auto& dep : m_DepBundleReqs) {
      dep->LoadImmediate();
      if (TakeOverError(*dep)) return;
    }
    StartAssetLoad();
  }
  if (m_State != LoadState::Loaded && m_Handler) {
    SetAsset(m_Handler->Asset());
    if (!asset()) SetError("LoadImmediate asset:" + Name + " is not in bundle:" + m_BundleName);
  }
  m_State = LoadState::Loaded;
}

void AssetRequestAsync::Unload() {
  // The handler goes first, before the base class releases the bundles it loads from. The state is
  // set here because the base leaves it alone.
  m_Handler.reset();
  m_State = LoadState::Unload;
  AssetRequest::Unload();
}

}  // namespace corvid
