#pragma once
// Editor utilities: a cache of every described type by full name, built
// once from the reflection registry (describe the types first, for example
// with Skill::RegisterSkillTypes, or Reset the cache after describing more),
// and a wire arc drawn through the engine's line drawing. Main thread only.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/render/material.h"
#include "platform/math/color.h"
#include "platform/math/vector3.h"
#include "platform/data/reflection.h"

namespace corvid::Base {

class Utilities {
 public:
  static const std::vector<const TypeInfo*>& GetAllAssemblyTypes();
  // None for a name that no described type has.
  static const TypeInfo* GetType(std::string_view fullName);
  template <class T>
  static std::vector<const TypeInfo*> GetAllTypesDerivedFrom() {
    std::vector<const TypeInfo*> out;
    const TypeInfo* base = TypeOf<T>();
    for (const TypeInfo* t : GetAllAssemblyTypes())
      if (t != base && t->IsSubclassOf(base)) out.push_back(t);
    return out;
  }

  // The line material from the shader "Hidden/DrawLine", made once.
  static void InitMaterial();
  // Hands the arc to the shader as four material values and draws 60 points.
  static void DrawWireArc(Vector3 center, Vector3 normal, Vector3 from, float angle, float radius, Color color);
  // Kept for callers of the editor's immediate-mode forms; they draw nothing here.
  static void DrawWireArcCPU(Vector3, Vector3, Vector3, float, float, Color) {}
  static void DrawBezierCPU(Vector3, Vector3, Vector3, Color) {}
  static void DrawLabel(Vector3, std::string_view, Color) {}

  // Forgets the type cache and the line material (tests, and hosts that
  // describe more types after the first lookup).
  static void Reset();

  static std::shared_ptr<Material> s_DrawLineMaterial;

 private:
  static std::vector<const TypeInfo*> m_AssemblyTypes;
  static std::unordered_map<std::string, const TypeInfo*> FullNameToTypes;
  static bool s_Built;
};

}  // namespace corvid::Base
