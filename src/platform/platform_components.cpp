#include "platform/platform_components.h"

#include "platform/media/animator.h"
#include "platform/media/audio.h"
#include "platform/physics/collider.h"
#include "platform/core/component_registry.h"
#include "platform/core/process_state.h"
#include "platform/input/input.h"
#include "platform/render/material.h"
#include "platform/render/particle_system.h"

namespace corvid {

namespace {

template <class F>
F Read(JsonView v, FieldContext& ctx) {
  F value{};
  detail::ReadField(value, v, ctx);
  return value;
}

// Errors inside a nested value name its place from the field on; the place
// is only spelled out when there is an error, since templates are
// instantiated many times over.
[[noreturn]] void Rethrow(const SceneFormatError& e, const std::string& where) {
  if (!e.structured) throw e;
  throw SceneFormatError(e.source, where, e.message);
}
std::string Index(std::string_view base, long i) { return std::string(base) + "[" + std::to_string(i) + "]"; }

// "layers": [{"name": "Base Layer", "defaultState": "idle",
//             "states": [{"name": "idle", "length": 1, "loop": true, "speed": 1}]}]
// defaultState is a state's name; without it the first state plays, with
// null or "" none does.
std::shared_ptr<const AnimatorController> ParseLayers(JsonView v, FieldContext& ctx) {
  if (!v.IsArray()) ctx.Fail("expected an array of layers");
  auto controller = std::make_shared<AnimatorController>();
  controller->layers.reserve(v.Size());
  long at_layer = -1, at_state = -1;
  try {
    for (size_t i = 0; i < v.Size(); ++i) {
      at_layer = long(i);
      JsonView l = v[i];
      if (!l.IsObject()) ctx.Fail("expected a layer object");
      AnimatorLayer& layer = controller->layers.emplace_back();
      layer.name = "Layer " + std::to_string(i);
      JsonView defaultState;
      for (size_t k = 0; k < l.Size(); ++k) {
        std::string_view key = l.MemberName(k);
        JsonView value = l.MemberValue(k);
        if (key == "name") {
          layer.name = Read<std::string>(value, ctx);
        } else if (key == "defaultState") {
          if (!value.IsNull() && !value.IsString()) ctx.Fail("defaultState is a state's name");
          defaultState = value;
        } else if (key == "states") {
          if (!value.IsArray()) ctx.Fail("expected an array of states");
          layer.states.reserve(value.Size());
          for (size_t s = 0; s < value.Size(); ++s) {
            at_state = long(s);
            JsonView sv = value[s];
            if (!sv.IsObject()) ctx.Fail("expected a state object");
            AnimatorState& state = layer.states.emplace_back();
            for (size_t m = 0; m < sv.Size(); ++m) {
              std::string_view sk = sv.MemberName(m);
              JsonView x = sv.MemberValue(m);
              if (sk == "name") state.name = Read<std::string>(x, ctx);
              else if (sk == "length") state.length = Read<float>(x, ctx);
              else if (sk == "loop") state.loop = Read<bool>(x, ctx);
              else if (sk == "speed") state.speed = Read<float>(x, ctx);
              else ctx.Fail("unknown member \"" + std::string(sk) + "\" of a state");
            }
            if (state.name.empty()) ctx.Fail("a state needs a name");
            state.nameHash = Animator::StringToHash(state.name);
          }
          at_state = -1;
        } else {
          ctx.Fail("unknown member \"" + std::string(key) + "\" of a layer");
        }
      }
      if (!defaultState.Valid()) {
        layer.defaultState = layer.states.empty() ? -1 : 0;
      } else if (defaultState.IsNull() || defaultState.GetString().empty()) {
        layer.defaultState = -1;
      } else {
        int found = controller->FindState(int(i), Animator::StringToHash(defaultState.GetString()));
        if (found < 0)
          ctx.Fail("defaultState \"" + std::string(defaultState.GetString()) + "\" is not a state of the layer");
        layer.defaultState = found;
      }
    }
  } catch (const SceneFormatError& e) {
    std::string where = Index(e.where, at_layer);
    if (at_state >= 0) where = Index(where + ".states", at_state);
    Rethrow(e, where);
  }
  return controller;
}

void ReadLayers(Animator& animator, JsonView v, FieldContext& ctx) {
  // The copies of a template share its controller (it does not change once
  // read): parsing it for every copy took a third of the field setting.
  animator.SetController(ctx.Remember<AnimatorController>([&] { return ParseLayers(v, ctx); }));
}

// "materials": [{"shader": "Standard", "name": "body", "renderQueue": 2000,
//                "keywords": ["_EMISSION"],
//                "properties": {"_Color": [1, 0, 0, 1], "_Cutoff": 0.5}}]
// A number sets a float; an array of four numbers a colour or vector.
void ReadMaterials(Renderer& renderer, JsonView v, FieldContext& ctx) {
  if (!v.IsArray()) ctx.Fail("expected an array of materials");
  renderer.sharedMaterials.clear();
  size_t i = 0;
  try {
    for (; i < v.Size(); ++i) {
      JsonView m = v[i];
      if (!m.IsObject()) ctx.Fail("expected a material object");
      JsonView shader = m["shader"];
      if (!shader.IsString() || shader.GetString().empty()) ctx.Fail("a material needs a \"shader\" name");
      auto material = Material::Create(shader.GetString());
      for (size_t k = 0; k < m.Size(); ++k) {
        std::string_view key = m.MemberName(k);
        JsonView value = m.MemberValue(k);
        if (key == "shader") continue;
        if (key == "name") {
          material->SetName(Read<std::string>(value, ctx));
        } else if (key == "renderQueue") {
          material->renderQueue = Read<int>(value, ctx);
        } else if (key == "keywords") {
          for (const auto& kw : Read<std::vector<std::string>>(value, ctx)) material->EnableKeyword(kw);
        } else if (key == "properties") {
          if (!value.IsObject()) ctx.Fail("expected an object of properties");
          for (size_t p = 0; p < value.Size(); ++p) {
            std::string_view name = value.MemberName(p);
            JsonView pv = value.MemberValue(p);
            if (pv.IsNumber()) material->SetFloat(name, float(pv.GetDouble()));
            else material->SetVector(name, Read<Vector4>(pv, ctx));
          }
        } else {
          ctx.Fail("unknown member \"" + std::string(key) + "\" of a material");
        }
      }
      renderer.sharedMaterials.push_back(std::move(material));
    }
  } catch (const SceneFormatError& e) {
    Rethrow(e, Index(e.where, long(i)));
  }
}

template <class C>
ComponentType<C>& ColliderFields(ComponentType<C>&& type) {
  return type.Custom("isTrigger", [](C& c, JsonView v, FieldContext& ctx) { c.isTrigger = Read<bool>(v, ctx); })
      .Custom("center", [](C& c, JsonView v, FieldContext& ctx) { c.center = Read<Vector3>(v, ctx); });
}

}  // namespace

void RegisterPlatformComponents(ComponentRegistry& registry) {
  registry.Register<Animator>("Animator")
      .Custom("speed", [](Animator& a, JsonView v, FieldContext& ctx) { a.SetSpeed(Read<float>(v, ctx)); })
      .Custom("layers", &ReadLayers);
  registry.Register<ParticleSystem>("ParticleSystem")
      .Field("duration", &ParticleSystem::duration)
      .Field("looping", &ParticleSystem::looping)
      .Field("playOnAwake", &ParticleSystem::playOnAwake)
      .Field("startLifetime", &ParticleSystem::startLifetime)
      .Field("rateOverTime", &ParticleSystem::rateOverTime)
      .Field("simulationSpeed", &ParticleSystem::simulationSpeed);
  ColliderFields(registry.Register<BoxCollider>("BoxCollider")).Field("size", &BoxCollider::size);
  ColliderFields(registry.Register<SphereCollider>("SphereCollider")).Field("radius", &SphereCollider::radius);
  ColliderFields(registry.Register<CapsuleCollider>("CapsuleCollider"))
      .Field("radius", &CapsuleCollider::radius)
      .Field("height", &CapsuleCollider::height)
      .Field("direction", &CapsuleCollider::direction);
  registry.Register<Renderer>("Renderer")
      .Field("sortingOrder", &Renderer::sortingOrder)
      .Custom("materials", &ReadMaterials);
  registry.Register<AudioSource>("AudioSource")
      .Field("volume", &AudioSource::volume)
      .Field("loop", &AudioSource::loop)
      .Field("playOnAwake", &AudioSource::playOnAwake);
  RegisterUiElementComponents(registry);
  RegisterGraphicsComponents(registry);
}

// The input room sits below core, so the root registers its reset.
CORVID_PROCESS_RESET(Input, &Input::Reset);

}  // namespace corvid
