#pragma once
// Meshes: vertex streams (positions, colours, two texture coordinates of four
// components each) and triangles. UI graphics build theirs with a
// VertexHelper, as the UI toolkit's mesh generation does; the rasteriser
// draws either. Clearing keeps the capacity, so a mesh rebuilt every frame
// allocates nothing once it has reached its size. Main thread only.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/math/color.h"
#include "platform/math/vector2.h"
#include "platform/math/vector3.h"
#include "platform/math/vector4.h"
#include "platform/core/object.h"

namespace corvid {

// One vertex of a UI mesh.
struct UIVertex {
  Vector3 position;
  Color32 color{255, 255, 255, 255};
  Vector4 uv0;
  Vector4 uv1;
};

class Mesh : public Object {
 public:
  explicit Mesh(std::string name = "Mesh") : Object(std::move(name)) {}

  void Clear();
  size_t VertexCount() const { return positions.size(); }

  // Parallel streams: every non-empty one has VertexCount() entries.
  std::vector<Vector3> positions;
  std::vector<Color32> colors;
  std::vector<Vector4> uv0;
  std::vector<Vector4> uv1;
  std::vector<uint32_t> triangles;  // three indices a triangle
};

// Collects the vertices and triangles of one UI graphic.
class VertexHelper {
 public:
  void Clear();
  int CurrentVertCount() const { return int(vertices_.size()); }
  int CurrentIndexCount() const { return int(indices_.size()); }

  void AddVert(const UIVertex& v) { vertices_.push_back(v); }
  void AddVert(Vector3 position, Color32 color, Vector4 uv0, Vector4 uv1 = {}) {
    vertices_.push_back({position, color, uv0, uv1});
  }
  void AddTriangle(int a, int b, int c);
  // Four corners in order; triangles (0, 1, 2) and (2, 3, 0).
  void AddUIVertexQuad(const UIVertex (&quad)[4]);
  void Reserve(size_t vertices);

  std::span<const UIVertex> Vertices() const { return vertices_; }
  std::span<const uint32_t> Indices() const { return indices_; }
  UIVertex& Vertex(int i) { return vertices_.at(size_t(i)); }
  // Copies the streams into `mesh` (its capacity reused).
  void FillMesh(Mesh& mesh) const;

 private:
  std::vector<UIVertex> vertices_;
  std::vector<uint32_t> indices_;
};

}  // namespace corvid
