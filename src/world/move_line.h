#pragma once
// Path markers of the mini-map's world. MoveLine shows the rest of a path as
// a line that shortens as MoveValue (0..1, progress along the path) grows;
// its first point slides along the current segment. MoveLine2 shows the rest
// as marker objects, laid from the path's end backwards, and drops those up
// to the point nearest the mover. A path of one point shows nothing on the
// line (there is no segment to walk). Main thread only.
#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/render/line_renderer.h"
#include "platform/math/vector3.h"
#include "platform/core/object.h"
#include "platform/core/scene.h"

namespace corvid {

class MoveLine : public Component {
 public:
  std::vector<Vector3> path;
  int curPtNum = 0;
  Handle<LineRenderer> lineRenderer;
  float moveValue = 0;

  void SetPath(const std::vector<Vector3>& arr);
  float MoveValue() const { return moveValue; }
  void SetMoveValue(float value);

 protected:
  void Awake() override;

 private:
  void Redraw();
};

class MoveLine2 : public Component {
 public:
  std::vector<Vector3> path;
  int curPtNum = 0;
  std::shared_ptr<ObjectTemplate> pointPrefab;
  std::vector<Handle<SceneObject>> points;

  void SetPath(const std::vector<Vector3>& arr);
  void Clear();
  void SetMovePos(Vector3 q);

 private:
  void Redraw();
};

}  // namespace corvid
