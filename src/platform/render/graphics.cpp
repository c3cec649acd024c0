/*
 * Runs a shader's vertex program on the CPU and stores the vertices as a draw record.
 * DrawProcedural looks the program up by the shader's name, calls it once per instance and queues
 * the result for Draws() to read back. Programs and records share one process-wide state, made on
 * first use with the arc program already in it.
 */
#include "platform/render/graphics.h"

#include <cmath>
#include <string>
#include <unordered_map>

namespace corvid {

namespace {

struct State {
  std::unordered_map<std::string, Graphics::VertexProgram> programs;
  std::deque<ProceduralDraw> draws;
};

void DrawLineProgram(const Material& m, int vertexCount, int, std::vector<Vector3>& out) {
  Vector4 cr = m.GetVector("_CenterRadius");
  Vector4 na = m.GetVector("_NormalAngle");
  Vector4 fc = m.GetVector("_FromCount");
  // The smaller count wins: 64 vertices asked for and a w of 20 give 20 points. A negative w gives
  // none.
  int count = std::min(vertexCount, std::max(0, int(fc.w)));
  std::vector<Vector3> arc = Graphics::ArcPoints({cr.x, cr.y, cr.z}, cr.w, {na.x, na.y, na.z}, na.w, {fc.x, fc.y, fc.z},
                                                 count);
  out.insert(out.end(), arc.begin(), arc.end());
}

// The state is not deleted, so it can still be used while other static objects are being
// destroyed.
State& S() {
  static State* state = [] {
    auto* s = new State();
    s->programs.emplace("Hidden/DrawLine", &DrawLineProgram);
    return s;
  }();
  return *state;
}

Vector3 Normalised(Vector3 v) {
  float n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // A vector of almost no length becomes zero instead of being divided by nearly nothing. As a
  // start direction, that puts every point of the arc on the centre.
  return n > 1e-12f ? Vector3{v.x / n, v.y / n, v.z / n} : Vector3{};
}

}  // namespace

std::vector<Vector3> Graphics::ArcPoints(Vector3 center, float radius, Vector3 normal, float angleRadians, Vector3 from,
                                         int count) {
  std::vector<Vector3> out;
  if (count <= 0) return out;
  out.reserve(size_t(count));
  const Vector3 k = Normalised(normal);
  const Vector3 v = Normalised(from);
  for (int i = 0; i < count; ++i) {
    // Rodrigues' rotation of the start direction about the axis.
    float t = count == 1 ? 0.0f : angleRadians * float(i) / float(count - 1);
    float c = std::cos(t), s = std::sin(t);
    // The part of the direction along the axis does not turn, so a start that is not perpendicular
    // to the normal sweeps a cone.
    float kv = k.x * v.x + k.y * v.y + k.z * v.z;
    Vector3 cross{k.y * v.z - k.z * v.y, k.z * v.x - k.x * v.z, k.x * v.y - k.y * v.x};
    Vector3 d{v.x * c + cross.x * s + k.x * kv * (1 - c), v.y * c + cross.y * s + k.y * kv * (1 - c),
              v.z * c + cross.z * s + k.z * kv * (1 - c)};
    out.push_back({center.x + d.x * radius, center.y + d.y * radius, center.z + d.z * radius});
  }
  return out;
}

void Graphics::DrawProcedural(const Material& material, const Bounds& bounds, MeshTopology topology, int vertexCount,
                              int instanceCount, bool castShadows, bool receiveShadows, int layer) {
  const Shader* shader = material.shader();
  if (!shader || vertexCount <= 0 || instanceCount <= 0) return;
  auto it = S().programs.find(shader->Name());
  if (it == S().programs.end()) return;
  ProceduralDraw draw;
  draw.shader = shader->Name();
  draw.topology = topology;
  // The instances' vertices follow one another in a single list, in instance order.
  for (int i = 0; i < instanceCount; ++i) it->second(material, vertexCount, i, draw.vertices);
  draw.color = material.color();
  draw.bounds = bounds;
  draw.instanceCount = instanceCount;
  draw.castShadows = castShadows;
  draw.receiveShadows = receiveShadows;
  draw.layer = layer;
  auto& draws = S().draws;
  // The oldest record makes room, so draw 4097 drops the first.
  if (draws.size() >= kMaxDraws) draws.pop_front();
  draws.push_back(std::move(draw));
}

void Graphics::SetVertexProgram(std::string_view shaderName, VertexProgram program) {
  S().programs[std::string(shaderName)] = program;
}

const std::deque<ProceduralDraw>& Graphics::Draws() { return S().draws; }

void Graphics::ClearDraws() { S().draws.clear(); }

}  // namespace corvid
