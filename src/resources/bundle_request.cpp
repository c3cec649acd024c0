/*
 * Turns a bundle name into an open engine bundle, either at once or over several updates. Both
 * Load variants open the loose development file when LooseAsset is set, and otherwise ask Locate
 * for the path, offset and length to open. The synchronous variant finishes inside Load, while the
 * asynchronous one keeps a create request in m_Handler that Update polls or LoadImmediate finishes
 * early. A bundle that cannot be opened still ends in Loaded, with an error set and Bundle() null,
 * so callers must look at the result and not only at the state.
 */
#include "resources/bundle_request.h"

#include <filesystem>

#include "platform/app/application.h"
#include "platform/io/package_file.h"
#include "resources/resource_manager.h"

namespace corvid {

void BundleRequest::SetBundle(std::shared_ptr<AssetBundle> bundle) {
  // Null is accepted and clears the asset, which is how a failed open shows. Ownership lies in
  // owned_ alone; the base class keeps a handle.
  owned_ = std::move(bundle);
  // Named after the bundle, also when it was read from inside the package file.
  if (owned_) owned_->SetName(Name);
  SetAsset(owned_.get());
}

BundleRequest::FileLocation BundleRequest::Locate() const {
  const std::string relative = ResourceManager::GetBundlePath(Name);
  const std::string persistent = Application::PersistentDataPath() + "/" + relative;
  std::error_code ec;
  // Without the empty test the path would start at the file system root. The error_code overload
  // makes a failed check count as "no file" instead of throwing, so the package is tried next.
  if (!Application::PersistentDataPath().empty() && std::filesystem::is_regular_file(persistent, ec))
    return {persistent, 0, 0};
  auto package = PackageFile::Installed();
  if (!package) throw ResourceError("no installed package to look up " + relative + " in");
  auto location = package->LocateStreaming(relative);
  if (!location) throw ResourceError("bundle " + relative + " is neither in the persistent folder nor in the package");
  if (!location->stored) {
    // A compressed entry cannot be read in place; such a package is malformed.
    throw ResourceError("bundle " + relative + " is compressed inside the package");
  }
  // Offset and length select the entry inside the package; outside a zip the length is 0, as for a
  // persistent file.
  return {location->path, location->offset, package->IsZip() ? location->size : 0};
}

void BundleRequest::UnloadBundle() {
  // The engine unload needs the bundle, so it comes before the reset that may drop the last
  // reference to it.
  if (owned_) owned_->Unload(true);
  owned_.reset();
  SetAsset(nullptr);
}

void BundleRequestSync::Load() {
  if (!LooseAsset.empty()) {
    SetBundle(AssetBundle::LoadLooseFile(Name, LooseAsset));
    if (!Bundle()) SetError(Name + " LoadFromFile failed");
    m_State = LoadState::Loaded;
    return;
  }
  // Locate may throw, which leaves the state at Init and lets LoadBundleImpl skip the
  // registration.
  FileLocation where = Locate();
  SetBundle(AssetBundle::LoadFromFile(where.path, where.offset, where.length).value_or(nullptr));
  if (!Bundle()) SetError(Name + " LoadFromFile failed");
  m_State = LoadState::Loaded;
}

void BundleRequestSync::Unload() {
  if (Bundle()) UnloadBundle();
  m_State = LoadState::Unload;
}

float BundleRequestAsync::Progress() const {
  if (IsDone()) return 1.0f;
  if (m_State == LoadState::Init) return 0.0f;
  if (m_Handler) return m_Handler->Progress();
  return 1.0f;
}

void BundleRequestAsync::Load() {
  if (m_Handler) return;
  if (!LooseAsset.empty()) {
    m_Handler = AssetBundle::LoadLooseFileAsync(Name, LooseAsset);
  } else {
    FileLocation where = Locate();
    m_Handler = AssetBundle::LoadFromFileAsync(where.path, where.offset, where.length);
  }
  if (!m_Handler) {
    SetError("BundleRequestAsync:" + Name + " handle is null.");
    m_State = LoadState::Loaded;
    return;
  }
  m_State = LoadState::LoadAsset;
}

bool BundleRequestAsync::Update() {
  if (!Request::Update()) return false;
  // The state is tested first because m_Handler is certain to be set only in LoadAsset. True means
  // that the load is still running.
  if (m_State != LoadState::LoadAsset || !m_Handler->IsDone()) return true;
  SetBundle(m_Handler->Bundle());
  if (!Bundle()) SetError("unable to load assetBundle:" + Name);
  m_State = LoadState::Loaded;
  return false;
}

void BundleRequestAsync::LoadImmediate() {
  if (m_Handler) SetBundle(m_Handler->Bundle());
  if (!Bundle()) SetError("BundleRequestAsync failed to load assetBundle:" + Name);
  m_State = LoadState::Loaded;
}

void BundleRequestAsync::Unload() {
  m_Handler.reset();
  if (Bundle()) UnloadBundle();
  m_State = LoadState::Unload;
}

}  // namespace corvid
