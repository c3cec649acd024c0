/*
 * Supplies the default steps of a request: Load ends with an error, Unload clears the asset, and
 * Update prunes requirers before telling whether loading goes on.
 */
#include "resources/request.h"

#include "resources/resource_manager.h"

namespace corvid {

void Request::Load() {
  SetError("Load function not implement, asset:" + Name);
  m_State = LoadState::Loaded;
}

void Request::Unload() {
  if (!asset()) return;
  asset_.Reset();
  m_State = LoadState::Unload;
}

void Request::NoteMaybeUnused() {
  if (!watched_ && registry_ != Registry::None) ResourceManager::Watch(*this);
}

bool Request::Update() {
  if (checkRequires()) PruneRequires();
  return !IsDone();
}

}  // namespace corvid
