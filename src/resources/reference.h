#pragma once
// Reference counting for loaded resources. A count of load references plus a
// list of requirers: engine objects whose lifetime holds one reference each,
// given back once the object is gone (noticed when the requirers are pruned).
// Main thread only.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/core/object.h"

namespace corvid {

class Reference {
 public:
  virtual ~Reference() = default;

  int32_t RefCount() const { return m_RefCount; }
  virtual void Retain() { ++m_RefCount; }
  // No lower bound: a count below 0 counts as unused.
  virtual void Release() {
    if (--m_RefCount < 1) NoteMaybeUnused();
  }

  bool checkRequires() const { return m_Requires.has_value(); }
  // Ties one reference to `obj` (none is accepted and held as a gone object).
  void Require(const Object* obj);
  // Gives back the reference of the first requirer that is `obj`; nothing for
  // none, a destroyed object, or when there are no requirers. A handle, since
  // a destroyed object's pointer may no longer be looked at.
  void Dequire(const Handle<Object>& obj);
  // Prunes the requirers, then: count < 1.
  bool IsUnused() {
    if (m_Requires) PruneRequires();
    return m_RefCount < 1;
  }

 protected:
  // Called when the count drops below 1 or a requirer is added: from then on
  // the reference may become unused without any further call. The resource
  // manager watches such requests instead of scanning every one each frame.
  virtual void NoteMaybeUnused() {}

  // Releases and drops every requirer whose object is gone; drops an empty list.
  void PruneRequires();

  std::optional<std::vector<Handle<Object>>> m_Requires;
  int32_t m_RefCount = 0;
};

}  // namespace corvid
