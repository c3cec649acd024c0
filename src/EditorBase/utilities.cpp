/*
 * Keeps a lazily built snapshot of the reflection registry and draws wire arcs with a shared line
 * material. The type list and the name map are filled together on the first lookup and served from
 * then on, until Reset drops them along with the material.
 */
#include "EditorBase/utilities.h"

#include "platform/core/process_state.h"
#include "platform/render/graphics.h"
#include "platform/math/bounds.h"

namespace corvid::Base {

std::shared_ptr<Material> Utilities::s_DrawLineMaterial;
std::vector<const TypeInfo*> Utilities::m_AssemblyTypes;
std::unordered_map<std::string, const TypeInfo*> Utilities::FullNameToTypes;
bool Utilities::s_Built = false;

// Returns a reference to the static list itself, so a caller that keeps it sees it emptied by
// Reset.
const std::vector<const TypeInfo*>& Utilities::GetAllAssemblyTypes() {
  if (s_Built) return m_AssemblyTypes;
  m_AssemblyTypes = TypeRegistry::Instance().AllTypes();
  FullNameToTypes.clear();
  for (const TypeInfo* t : m_AssemblyTypes) FullNameToTypes.emplace(t->FullName(), t);  // the first one wins
  s_Built = true;
  return m_AssemblyTypes;
}

const TypeInfo* Utilities::GetType(std::string_view fullName) {
  // Called for its side effect: it fills the name map before the search.
  GetAllAssemblyTypes();
  auto it = FullNameToTypes.find(std::string(fullName));
  return it == FullNameToTypes.end() ? nullptr : it->second;
}

void Utilities::InitMaterial() {
  if (!s_DrawLineMaterial) s_DrawLineMaterial = Material::Create("Hidden/DrawLine");
}

void Utilities::DrawWireArc(Vector3 center, Vector3 normal, Vector3 from, float angle, float radius, Color color) {
  InitMaterial();
  Material& m = *s_DrawLineMaterial;
  m.SetVector("_CenterRadius", Vector4{center.x, center.y, center.z, radius});
  // The angle comes in degrees and is multiplied by pi/180, so 90 becomes about 1.5708.
  m.SetVector("_NormalAngle", Vector4{normal.x, normal.y, normal.z, angle * 0.017453292f});
  // The 60 here equals the vertex count passed to DrawProcedural; change both together.
  m.SetVector("_FromCount", Vector4{from.x, from.y, from.z, 60});
  m.SetColor("_Color", color);
  Graphics::DrawProcedural(m, Bounds(Vector3{}, Vector3{1000, 1000, 1000}), MeshTopology::LineStrip, 60, 1, true, true,
                           0);
}

void Utilities::Reset() {
  m_AssemblyTypes.clear();
  FullNameToTypes.clear();
  // This must go with the clearing above, or the next lookup would return the emptied list.
  s_Built = false;
  s_DrawLineMaterial.reset();
}
CORVID_PROCESS_RESET(EditorUtilities, &Utilities::Reset);

}  // namespace corvid::Base
