#pragma once
// LineRenderer: a polyline in the world (or in its object's space when
// useWorldSpace is false), `width` world units wide; cameras draw it with
// tile layers and sprites by sortingOrder. Main thread only.
#include <span>
#include <vector>

#include "platform/core/component.h"
#include "platform/math/color.h"
#include "platform/math/vector3.h"

namespace corvid {

class LineRenderer : public Component {
 public:
  bool useWorldSpace = true;
  float width = 0.1f;
  Color color{1, 1, 1, 1};
  int sortingOrder = 0;

  int positionCount() const { return int(points_.size()); }
  // Growing adds points at the origin; shrinking drops the last ones.
  void SetPositionCount(int count) { points_.resize(count > 0 ? size_t(count) : 0); }
  // Out of range does nothing / gives zero.
  void SetPosition(int index, Vector3 p) {
    if (index >= 0 && size_t(index) < points_.size()) points_[size_t(index)] = p;
  }
  Vector3 GetPosition(int index) const {
    return index >= 0 && size_t(index) < points_.size() ? points_[size_t(index)] : Vector3::zero;
  }
  // Sets the first min(count, points) positions.
  void SetPositions(std::span<const Vector3> points) {
    for (size_t i = 0; i < points.size() && i < points_.size(); ++i) points_[i] = points[i];
  }
  const std::vector<Vector3>& Positions() const { return points_; }
  // A point in world space.
  Vector3 WorldPosition(int index) const;

 private:
  std::vector<Vector3> points_;
};

}  // namespace corvid
