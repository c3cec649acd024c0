#pragma once
// Small scene components of the world view: a billboard that turns with the
// main camera, a constant spin, and the clearing of single cells of an
// exploration tile layer. Main thread only.
#include "platform/render/camera.h"
#include "platform/core/component.h"
#include "platform/math/vector3.h"
#include "platform/math/vector_int.h"
#include "platform/core/object.h"
#include "platform/render/tilemap.h"

namespace corvid {

// Takes the main camera's rotation every frame; switches itself off when
// enabled without a main camera.
class LookAtMainCamera : public Component {
 public:
  Handle<Transform> m_TransCache;
  Handle<Transform> m_Camera;

 protected:
  void OnEnable() override;
  void Update() override;
};

// Adds rotateSpeed * frame time (degrees) to its Euler angles every frame.
class Rotate : public Component {
 public:
  Vector3 angle;
  Vector3 rotateSpeed;

 protected:
  void Start() override;
  void Update() override;
};

class ExploreForge : public Component {
 public:
  Handle<Tilemap> tilemap;
  // Removes the tile at the cell.
  void ClearForge(Vector3Int pos);
};

}  // namespace corvid
