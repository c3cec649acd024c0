/*
 * Keeps the list of requirers in step with the count: adding an entry retains once and removing
 * one releases once, so an object listed twice holds two references.
 */
#include "resources/reference.h"

#include <algorithm>

namespace corvid {

void Reference::Require(const Object* obj) {
  if (!m_Requires) m_Requires.emplace();
  m_Requires->emplace_back(obj);
  Retain();
  NoteMaybeUnused();
}

void Reference::Dequire(const Handle<Object>& obj) {
  const Object* target = obj.Get();
  if (!target || !m_Requires) return;
  auto& list = *m_Requires;
  auto it = std::find_if(list.begin(), list.end(), [target](const Handle<Object>& h) { return h.Get() == target; });
  if (it == list.end()) return;
  list.erase(it);
  Release();
}

void Reference::PruneRequires() {
  if (!m_Requires) return;
  auto& list = *m_Requires;
  size_t kept = 0;
  // Survivors move down in order: of [A, gone, C], C goes to slot 1, one reference is released and
  // two entries stay.
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].Alive()) {
      if (kept != i) list[kept] = std::move(list[i]);
      ++kept;
    } else {
      Release();
    }
  }
  list.resize(kept);
  if (list.empty()) m_Requires.reset();
}


}  // namespace corvid
