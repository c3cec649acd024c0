#include "resources/request.h"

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

bool Request::Update() {
  if (checkRequires()) PruneRequires();
  return !IsDone();
}

}  // namespace corvid
