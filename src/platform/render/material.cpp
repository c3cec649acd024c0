/*
 * Keeps shaders and property names in process-wide tables, and each material's values in a small
 * list searched by property id. Setters go through Slot, which finds or adds the entry; getters go
 * through Find and return zero, or null for a texture, when it is absent. Keywords are a separate
 * list without duplicates.
 */
#include "platform/render/material.h"

#include <algorithm>
#include <map>

#include "platform/render/texture2d.h"

namespace corvid {

namespace {
// names[id] is the name and ids the way back, so both have to grow together. std::less<> allows
// lookups by string_view without building a string.
struct ShaderTable {
  std::map<std::string, std::unique_ptr<Shader>, std::less<>> shaders;
  std::map<std::string, int, std::less<>> ids;
  std::vector<std::string> names;
};
ShaderTable& Table() {
  static ShaderTable table;
  return table;
}
}  // namespace

Shader* Shader::Find(std::string_view name) {
  if (name.empty()) return nullptr;
  auto& shaders = Table().shaders;
  auto it = shaders.find(name);
  if (it == shaders.end()) {
    // An unknown name makes a new shader, so only an empty name gives null. The table owns it
    // through a pointer, so its address stays the same as more are added.
    it = shaders.emplace(std::string(name), std::unique_ptr<Shader>(new Shader(std::string(name)))).first;
  }
  return it->second.get();
}

int Shader::PropertyToID(std::string_view name) {
  ShaderTable& t = Table();
  auto it = t.ids.find(name);
  if (it != t.ids.end()) return it->second;
  // Ids count up from 0 in the order names are first asked for, so they hold only within one run.
  int id = int(t.names.size());
  t.names.emplace_back(name);
  t.ids.emplace(std::string(name), id);
  return id;
}

std::string_view Shader::PropertyName(int id) {
  const auto& names = Table().names;
  // The view points into the table and is good until PropertyToID next adds a name.
  return id >= 0 && size_t(id) < names.size() ? std::string_view(names[size_t(id)]) : std::string_view{};
}

Material::Material(const Shader* shader) : Object(shader ? shader->Name() : std::string()), shader_(shader) {}

// The base is built from the name alone; values and keywords are copied, so later changes to one
// material do not reach the other.
Material::Material(const Material& source)
    : Object(source.Name()),
      renderQueue(source.renderQueue),
      shader_(source.shader_),
      properties_(source.properties_),
      keywords_(source.keywords_) {}

std::shared_ptr<Material> Material::Create(std::string_view shaderName) {
  return std::make_shared<Material>(Shader::Find(shaderName));
}

Material::Property* Material::Find(int id) {
  for (auto& p : properties_) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

const Material::Property* Material::Find(int id) const { return const_cast<Material*>(this)->Find(id); }

// Finds or adds the entry and marks it with the new kind. The reference lasts until another
// property is added, as the list may then move.
Material::Property& Material::Slot(int id, Kind kind) {
  Property* p = Find(id);
  if (p == nullptr) p = &properties_.emplace_back(Property{id, kind, {}, {}});
  p->kind = kind;
  return *p;
}

bool Material::HasProperty(int id) const { return Find(id) != nullptr; }

void Material::SetFloat(int id, float value) { Slot(id, Kind::Float).value = {value, 0, 0, 0}; }
float Material::GetFloat(int id) const {
  const Property* p = Find(id);
  return p ? p->value.x : 0.0f;
}
// Kept as a float, so whole numbers are exact up to 16777216 either side of zero.
void Material::SetInt(int id, int value) { Slot(id, Kind::Int).value = {float(value), 0, 0, 0}; }
int Material::GetInt(int id) const {
  const Property* p = Find(id);
  return p ? int(p->value.x) : 0;
}
void Material::SetColor(int id, Color c) { Slot(id, Kind::Color).value = {c.r, c.g, c.b, c.a}; }
Color Material::GetColor(int id) const {
  const Property* p = Find(id);
  return p ? Color(p->value.x, p->value.y, p->value.z, p->value.w) : Color(0, 0, 0, 0);
}
void Material::SetVector(int id, Vector4 value) { Slot(id, Kind::Vector).value = value; }
Vector4 Material::GetVector(int id) const {
  const Property* p = Find(id);
  return p ? p->value : Vector4();
}
// Sets only the texture; a number stored earlier under the same id remains, and the getters do not
// look at the kind.
void Material::SetTexture(int id, const Texture2D* texture) { Slot(id, Kind::Texture).texture = texture; }
Texture2D* Material::GetTexture(int id) const {
  const Property* p = Find(id);
  return p ? p->texture.Get() : nullptr;
}

void Material::EnableKeyword(std::string_view keyword) {
  if (!IsKeywordEnabled(keyword)) keywords_.emplace_back(keyword);
}
void Material::DisableKeyword(std::string_view keyword) {
  keywords_.erase(std::remove(keywords_.begin(), keywords_.end(), keyword), keywords_.end());
}
bool Material::IsKeywordEnabled(std::string_view keyword) const {
  return std::find(keywords_.begin(), keywords_.end(), keyword) != keywords_.end();
}

void Renderer::SetSharedMaterial(std::shared_ptr<Material> material) {
  // Only the first material is replaced; any others keep their places.
  if (sharedMaterials.empty())
    sharedMaterials.push_back(std::move(material));
  else
    sharedMaterials.front() = std::move(material);
}

}  // namespace corvid
