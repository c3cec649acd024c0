#pragma once
// Procedural drawing, headless: DrawProcedural runs the vertex program of
// the material's shader and keeps what it yields as a draw record, so that
// lines can be read back (tests, the skill preview's pictures) instead of
// going to a GPU. Shaders without a program draw nothing.
//
// "Hidden/DrawLine" is ours: from the material's "_CenterRadius" (centre,
// radius), "_NormalAngle" (axis, angle in radians) and "_FromCount" (start
// direction, point count) it yields the points of an arc. Main thread only.
#include <deque>
#include <string_view>
#include <vector>

#include "platform/render/material.h"
#include "platform/math/bounds.h"
#include "platform/math/color.h"
#include "platform/math/vector3.h"

namespace corvid {

enum class MeshTopology : int { Triangles = 0, Quads = 2, Lines = 3, LineStrip = 4, Points = 5 };

// One procedural draw: the vertices its program made and how it was asked for.
struct ProceduralDraw {
  std::string shader;
  MeshTopology topology = MeshTopology::LineStrip;
  std::vector<Vector3> vertices;
  Color color;  // the material's "_Color"
  Bounds bounds;
  int instanceCount = 1;
  bool castShadows = false;
  bool receiveShadows = false;
  int layer = 0;
};

class Graphics {
 public:
  // Fills `out` with `vertexCount` vertices of instance `instance`.
  using VertexProgram = void (*)(const Material& material, int vertexCount, int instance, std::vector<Vector3>& out);

  static void DrawProcedural(const Material& material, const Bounds& bounds, MeshTopology topology, int vertexCount,
                             int instanceCount = 1, bool castShadows = true, bool receiveShadows = true,
                             int layer = 0);
  // Gives a shader a program (replacing one it had).
  static void SetVertexProgram(std::string_view shaderName, VertexProgram program);

  // The draws since the last Clear, oldest first; only the newest kMaxDraws are kept.
  static constexpr size_t kMaxDraws = 4096;
  static const std::deque<ProceduralDraw>& Draws();
  static void ClearDraws();

  // The arc that "Hidden/DrawLine" yields: `count` points from `from` (made
  // unit length) turned about `normal` through `angleRadians`, at `radius`
  // from `center`.
  static std::vector<Vector3> ArcPoints(Vector3 center, float radius, Vector3 normal, float angleRadians, Vector3 from,
                                        int count);
};

}  // namespace corvid
