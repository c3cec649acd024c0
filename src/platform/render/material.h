#pragma once
// Shaders and materials, headless. A Shader is a name (found or made by
// Shader::Find and kept for the run); a Material is a shader plus its
// properties (floats, integers, colours, vectors, textures) and keywords, as a
// renderer would hand them to the GPU. A Renderer component carries the
// materials an object is drawn with. Main thread only.
//
// Ownership: materials are shared (std::shared_ptr); whoever makes one for
// itself destroys it with Object::Destroy when done, after which Handles to it
// read as none.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/math/color.h"
#include "platform/math/vector4.h"
#include "platform/core/object.h"

namespace corvid {

class Texture2D;

class Shader : public Object {
 public:
  // The shader of this name, made on first use; none for "".
  static Shader* Find(std::string_view name);
  // The number a property name stands for in every material.
  static int PropertyToID(std::string_view name);
  static std::string_view PropertyName(int id);  // "" for an unknown id

 private:
  using Object::Object;
};

class Material : public Object {
 public:
  explicit Material(const Shader* shader);
  // A copy of `source`'s shader, properties and keywords.
  explicit Material(const Material& source);
  static std::shared_ptr<Material> Create(std::string_view shaderName);

  const Shader* shader() const { return shader_; }
  void SetShader(const Shader* shader) { shader_ = shader; }

  bool HasProperty(int id) const;
  bool HasProperty(std::string_view name) const { return HasProperty(Shader::PropertyToID(name)); }

  void SetFloat(int id, float value);
  void SetFloat(std::string_view name, float value) { SetFloat(Shader::PropertyToID(name), value); }
  float GetFloat(int id) const;  // 0 when absent
  float GetFloat(std::string_view name) const { return GetFloat(Shader::PropertyToID(name)); }
  void SetInt(int id, int value);
  void SetInt(std::string_view name, int value) { SetInt(Shader::PropertyToID(name), value); }
  int GetInt(int id) const;
  int GetInt(std::string_view name) const { return GetInt(Shader::PropertyToID(name)); }
  void SetColor(int id, Color value);
  void SetColor(std::string_view name, Color value) { SetColor(Shader::PropertyToID(name), value); }
  Color GetColor(int id) const;  // clear black when absent
  Color GetColor(std::string_view name) const { return GetColor(Shader::PropertyToID(name)); }
  void SetVector(int id, Vector4 value);
  void SetVector(std::string_view name, Vector4 value) { SetVector(Shader::PropertyToID(name), value); }
  Vector4 GetVector(int id) const;
  Vector4 GetVector(std::string_view name) const { return GetVector(Shader::PropertyToID(name)); }
  void SetTexture(int id, const Texture2D* texture);
  void SetTexture(std::string_view name, const Texture2D* texture) { SetTexture(Shader::PropertyToID(name), texture); }
  Texture2D* GetTexture(int id) const;  // none when absent or destroyed
  Texture2D* GetTexture(std::string_view name) const { return GetTexture(Shader::PropertyToID(name)); }

  // "_Color" and "_MainTex".
  Color color() const { return GetColor("_Color"); }
  void SetColor(Color value) { SetColor("_Color", value); }
  Texture2D* mainTexture() const { return GetTexture("_MainTex"); }
  void SetMainTexture(const Texture2D* texture) { SetTexture("_MainTex", texture); }

  void EnableKeyword(std::string_view keyword);
  void DisableKeyword(std::string_view keyword);
  bool IsKeywordEnabled(std::string_view keyword) const;

  int renderQueue = 2000;

 private:
  enum class Kind { Float, Int, Color, Vector, Texture };
  struct Property {
    int id;
    Kind kind;
    Vector4 value;
    Handle<Texture2D> texture;
  };
  Property* Find(int id);
  const Property* Find(int id) const;
  Property& Slot(int id, Kind kind);

  const Shader* shader_ = nullptr;
  std::vector<Property> properties_;
  std::vector<std::string> keywords_;
};

// The materials an object is drawn with.
class Renderer : public Component {
 public:
  std::vector<std::shared_ptr<Material>> sharedMaterials;
  Material* sharedMaterial() const { return sharedMaterials.empty() ? nullptr : sharedMaterials.front().get(); }
  void SetSharedMaterial(std::shared_ptr<Material> material);
  int sortingOrder = 0;
};

}  // namespace corvid
