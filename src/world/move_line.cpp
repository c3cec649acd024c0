/*
 * Shows what is left of a path while something moves along it. MoveLine takes progress as a
 * fraction and trims a line from its front; MoveLine2 takes a position and hides markers. In both,
 * curPtNum holds the number of points on show, so an unchanged count saves the work of laying them
 * out again.
 */
#include "world/move_line.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/math/mathf.h"
#include "platform/core/scene_object.h"

namespace corvid {

void MoveLine::Awake() { lineRenderer = GetComponent<LineRenderer>(); }

void MoveLine::SetPath(const std::vector<Vector3>& arr) {
  path = arr;
  moveValue = 0;
  curPtNum = int(arr.size());
  if (LineRenderer* line = lineRenderer.Get()) {
    line->useWorldSpace = true;
    line->SetPositionCount(int(arr.size()));
    line->SetPositions(arr);
  }
  Redraw();
}

void MoveLine::SetMoveValue(float value) {
  moveValue = Mathf::Clamp01(value);
  Redraw();
}

void MoveLine::Redraw() {
  const int n = int(path.size());
  if (n <= 0) return;
  LineRenderer* line = lineRenderer.Get();
  if (n == 1) {
    // One point is no segment: index n - 2 would be -1.
    if (line) line->SetPositionCount(0);
    curPtNum = 0;
    return;
  }
  // The bias keeps 0.25 × 4 from flooring to 0 when it comes out a hair below 1.
  int index = int(std::floor(moveValue * float(n - 1) + 0.001f));
  // Progress 1 would select the last point, which starts no segment, so the index stops at n - 2.
  // With 5 points, progress 0.6 gives 2.4: index 2, and points 2, 3 and 4 remain.
  index = std::min(index, n - 2);
  const int count = n - index;
  if (count != curPtNum) {
    if (line) {
      line->SetPositionCount(count);
      line->SetPositions(std::span<const Vector3>(path.data() + index, size_t(count)));
    }
    curPtNum = count;
  }
  if (moveValue > 0 && line && line->positionCount() >= 1) {
    // The bias can put index a hair ahead of the progress; the clamp turns that small negative
    // into 0. For 2.4 and index 2, t is 0.4.
    const float t = Mathf::Clamp01(moveValue * float(n - 1) - float(index));
    line->SetPosition(0, path[size_t(index)] + (path[size_t(index) + 1] - path[size_t(index)]) * t);
  }
}

void MoveLine2::SetPath(const std::vector<Vector3>& arr) {
  path = arr;
  curPtNum = int(arr.size());
  Redraw();
}

void MoveLine2::SetMovePos(Vector3 q) {
  const int n = int(path.size());
  if (n == 0) return;
  int nearest = 0;
  float best = (path[0] - q).sqrMagnitude();
  for (int i = 1; i < n; ++i) {
    const float d = (path[size_t(i)] - q).sqrMagnitude();
    // On a tie the earlier point wins, which leaves more markers visible.
    if (d < best) best = d, nearest = i;
  }
  // The nearest point counts as reached too: with 5 points and nearest 1, three markers stay.
  const int a = nearest + 1;
  if (n - a != curPtNum) {
    curPtNum = n - a;
    Redraw();
  }
}

void MoveLine2::Redraw() {
  const size_t n = path.size();
  const size_t total = std::max(n, points.size());
  for (size_t j = 0; j < total; ++j) {
    // A slot whose marker was destroyed is filled again.
    if (j >= points.size() || !points[j]) {
      if (!pointPrefab) {
        Log::Error(Name() + ": MoveLine2 has no pointPrefab");
        return;
      }
      SceneObject* marker = pointPrefab->Instantiate(GetTransform());
      marker->SetName("MovePoint");
      if (j < points.size()) points[j] = marker;
      else points.emplace_back(marker);
    }
    SceneObject* marker = points[j].Get();
    if (int(j) < curPtNum) {
      marker->SetActive(true);
      // Slots run from the path's end, so a shrinking count hides the highest slots and the others
      // keep their places.
      marker->GetTransform()->SetPosition(path[n - 1 - j]);
    } else {
      marker->SetActive(false);
    }
  }
}

void MoveLine2::Clear() {
  Transform* t = GetTransform();
  // Goes backwards because DestroyImmediate shifts the children behind the removed one.
  for (size_t i = t->ChildCount(); i-- > 0;) {
    SceneObject* child = t->GetChild(i)->GetSceneObject();
    if (child->Name() == "MovePoint") Object::DestroyImmediate(child);
  }
  points.clear();
  curPtNum = 0;
  Redraw();
}

}  // namespace corvid
