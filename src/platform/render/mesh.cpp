/*
 * Gathers the vertices and triangle indices of a UI graphic in VertexHelper, then copies them into
 * a Mesh with FillMesh, which replaces whatever the mesh held.
 */
#include "platform/render/mesh.h"

#include <stdexcept>

namespace corvid {

void Mesh::Clear() {
  positions.clear();
  colors.clear();
  uv0.clear();
  uv1.clear();
  triangles.clear();
}

void VertexHelper::Clear() {
  vertices_.clear();
  indices_.clear();
}

// Vertices go in before the triangles that use them, since indices are checked against the current
// count; a bad index throws and appends nothing.
void VertexHelper::AddTriangle(int a, int b, int c) {
  const int n = CurrentVertCount();
  if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n)
    throw std::out_of_range("VertexHelper::AddTriangle: an index past the vertices");
  indices_.push_back(uint32_t(a));
  indices_.push_back(uint32_t(b));
  indices_.push_back(uint32_t(c));
}

void VertexHelper::AddUIVertexQuad(const UIVertex (&quad)[4]) {
  const int start = CurrentVertCount();
  for (const UIVertex& v : quad) vertices_.push_back(v);
  // With 8 vertices already held, the quad adds 8, 9, 10 and 10, 11, 8.
  indices_.insert(indices_.end(), {uint32_t(start), uint32_t(start + 1), uint32_t(start + 2), uint32_t(start + 2),
                                   uint32_t(start + 3), uint32_t(start)});
}

void VertexHelper::Reserve(size_t vertices) {
  vertices_.reserve(vertices);
  // Six indices per whole quad, plus six for a remainder: 10 vertices reserve 18.
  indices_.reserve(vertices / 4 * 6 + 6);
}

void VertexHelper::FillMesh(Mesh& mesh) const {
  mesh.Clear();
  for (const UIVertex& v : vertices_) {
    mesh.positions.push_back(v.position);
    mesh.colors.push_back(v.color);
    mesh.uv0.push_back(v.uv0);
    mesh.uv1.push_back(v.uv1);
  }
  mesh.triangles.assign(indices_.begin(), indices_.end());
}

}  // namespace corvid
