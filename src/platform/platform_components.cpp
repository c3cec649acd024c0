/*
 * Binds the names used in scene data to the engine's component types and their fields, either by
 * member pointer or by a reader that checks the JSON and calls a setter. A static initialiser near
 * the end hands RegisterPlatformComponents to the registry and gives AssetBundle its makers for
 * textures and audio clips. The readers depend on ctx.Fail leaving by exception, as they go on to
 * use the value right after a check. Those for nested arrays catch the error and add the position
 * of the failing element.
 */
#include "platform/platform_components.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/core/component_registry.h"
#include "platform/core/process_state.h"
#include "platform/input/input.h"
#include "platform/io/asset_bundle.h"
#include "platform/lua/lua_platform_classes.h"
#include "platform/media/animator.h"
#include "platform/media/audio.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody2d.h"
#include "platform/render/camera.h"
#include "platform/render/line_renderer.h"
#include "platform/render/material.h"
#include "platform/render/particle_system.h"
#include "platform/render/sprite_renderer.h"
#include "platform/render/texture2d.h"
#include "platform/render/tilemap.h"
#include "platform/render/virtual_camera.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/graphic.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/loop_scroll_rect.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_event_system.h"
#include "platform/ui/ui_lua.h"

namespace corvid {

namespace {

// Starts from a value-initialised F and lets detail::ReadField fill it, for readers that pass the
// result to a setter or convert it further instead of writing straight into a field.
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
  // An error not marked structured goes on unchanged. Otherwise a new one is built from the same
  // source and message, with only the place replaced.
  if (!e.structured) throw e;
  throw SceneFormatError(e.source, where, e.message);
}
// Index("a.states", 2) gives "a.states[2]".
std::string Index(std::string_view base, long i) { return std::string(base) + "[" + std::to_string(i) + "]"; }

// "layers": [{"name": "Base Layer", "defaultState": "idle",
//             "states": [{"name": "idle", "length": 1, "loop": true, "speed": 1}]}]
// defaultState is a state's name; without it the first state plays, with
// null or "" none does.
std::shared_ptr<const AnimatorController> ParseLayers(JsonView v, FieldContext& ctx) {
  // This check stands outside the try block, so its error names the field itself without an index.
  if (!v.IsArray()) ctx.Fail("expected an array of layers");
  auto controller = std::make_shared<AnimatorController>();
  controller->layers.reserve(v.Size());
  // These remember where parsing stands, for the handler below; -1 means not inside such an
  // element. at_state must go back to -1 once a layer's states are read, or a later error in the
  // same layer would be blamed on its last state.
  long at_layer = -1, at_state = -1;
  try {
    for (size_t i = 0; i < v.Size(); ++i) {
      at_layer = long(i);
      JsonView l = v[i];
      if (!l.IsObject()) ctx.Fail("expected a layer object");
      AnimatorLayer& layer = controller->layers.emplace_back();
      // A name to fall back on, replaced if the layer has a "name" member; the third layer starts
      // as "Layer 2".
      layer.name = "Layer " + std::to_string(i);
      // Members can come in any order, so defaultState is only kept here and resolved after the
      // loop, when the states and their hashes exist. A view that was never assigned is not Valid,
      // which tells a missing member from an explicit null.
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
            // Members left out keep the defaults of AnimatorState. The reference is used only
            // within this pass, before the next emplace_back.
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
            // The name can stand anywhere in the object, so it is checked after the whole state is
            // read. The hash has to be set here because the search for defaultState below goes by
            // hash, not by text.
            if (state.name.empty()) ctx.Fail("a state needs a name");
            state.nameHash = Animator::StringToHash(state.name);
          }
          at_state = -1;
        } else {
          ctx.Fail("unknown member \"" + std::string(key) + "\" of a layer");
        }
      }
      // The index -1 stands for no state. A missing defaultState also gives -1 when the layer has
      // no states, since index 0 would then point at nothing.
      if (!defaultState.Valid()) {
        layer.defaultState = layer.states.empty() ? -1 : 0;
      } else if (defaultState.IsNull() || defaultState.GetString().empty()) {
        layer.defaultState = -1;
      } else {
        // The search goes through the controller, which works because the layer was added to it
        // before being filled. With states "idle" and "run", the name "run" gives 1; a name that
        // matches no state is an error rather than a silent fallback.
        int found = controller->FindState(int(i), Animator::StringToHash(defaultState.GetString()));
        if (found < 0)
          ctx.Fail("defaultState \"" + std::string(defaultState.GetString()) + "\" is not a state of the layer");
        layer.defaultState = found;
      }
    }
  } catch (const SceneFormatError& e) {
    // The place grows from the outside in: an error in the third state of the second layer adds
    // "[1].states[2]" to the place already in the error.
    std::string where = Index(e.where, at_layer);
    if (at_state >= 0) where = Index(where + ".states", at_state);
    Rethrow(e, where);
  }
  return controller;
}

// The lambda refers to v and ctx by reference, so it is valid only during this call. The
// controller is shared as const, so anything that varies between animators, such as speed, has to
// live in the Animator.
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
  // The list replaces the renderer's earlier materials instead of adding to them. It is cleared
  // before parsing, so an error midway leaves only the materials completed up to then.
  renderer.sharedMaterials.clear();
  // Declared outside the try block so that the handler can still name the failing material; an
  // error in the second one adds "[1]".
  size_t i = 0;
  try {
    for (; i < v.Size(); ++i) {
      JsonView m = v[i];
      if (!m.IsObject()) ctx.Fail("expected a material object");
      // The shader is looked up ahead of the other members, wherever it stands in the object,
      // because Material::Create needs it before anything else can be set. The loop below then
      // passes over it.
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
            // Whatever is not a number is left to the Vector4 reader to accept or reject, so a
            // string or a boolean never reaches SetFloat.
            if (pv.IsNumber()) material->SetFloat(name, float(pv.GetDouble()));
            else material->SetVector(name, Read<Vector4>(pv, ctx));
          }
        } else {
          ctx.Fail("unknown member \"" + std::string(key) + "\" of a material");
        }
      }
      // A material joins the list only after all its members were read, so the renderer never
      // holds a half-filled one.
      renderer.sharedMaterials.push_back(std::move(material));
    }
  } catch (const SceneFormatError& e) {
    Rethrow(e, Index(e.where, long(i)));
  }
}

template <class C>
ComponentType<C>& ColliderFields(ComponentType<C>&& type) {
  // Adds the two fields the collider kinds have in common and returns the registration for the
  // caller to chain the shape's own. The argument is an rvalue that may be a temporary, so the
  // chain has to end in the statement that began it.
  return type.Custom("isTrigger", [](C& c, JsonView v, FieldContext& ctx) { c.isTrigger = Read<bool>(v, ctx); })
      .Custom("center", [](C& c, JsonView v, FieldContext& ctx) { c.center = Read<Vector3>(v, ctx); });
}

float ReadNumber(JsonView v, FieldContext& ctx) {
  // Whole and fractional numbers both pass and are narrowed to float; null and numbers written as
  // strings do not.
  if (!v.IsNumber()) ctx.Fail("expected a number");
  return static_cast<float>(v.GetDouble());
}

Vector2 ReadVector2(JsonView v, FieldContext& ctx) {
  // The size is tested before the elements, so the indexing stays in range and [1] or [1, 2, 3] is
  // refused. Writing size_t{0} names the index plainly, since a bare 0 is also a null pointer
  // constant.
  if (!v.IsArray() || v.Size() != 2 || !v[size_t{0}].IsNumber() || !v[size_t{1}].IsNumber()) ctx.Fail("expected [x, y]");
  return {static_cast<float>(v[size_t{0}].GetDouble()), static_cast<float>(v[size_t{1}].GetDouble())};
}

// An enumeration by its name, or by its number.
template <class E>
E ReadNamed(JsonView v, FieldContext& ctx, std::initializer_list<const char*> names, E) {
  // The unnamed last parameter serves only to deduce E from the caller's field. A name's position
  // becomes the enum value, so the list at each call must follow the enum's order from 0 without
  // gaps.
  std::string all;
  int i = 0;
  for (const char* n : names) {
    if (v.IsString() && v.GetString() == n) return static_cast<E>(i);
    // i counts the names passed so far, so no separator is put before the first: two names of the
    // overflow list give "Wrap, Ellipsis".
    if (i++) all += ", ";
    all += n;
  }
  // Only whole numbers within the list pass: with three names 0, 1 and 2 do, while 3, -1 and 1.5
  // reach the error. By then the loop has run to its end, so the message lists every name.
  if (v.IsInt64() && v.GetInt64() >= 0 && v.GetInt64() < static_cast<int64_t>(names.size()))
    return static_cast<E>(v.GetInt64());
  ctx.Fail("expected one of " + all);
  return E{};
}

// Cameras, virtual cameras, tile layers, sprites and lines, and the 2D body.
void RegisterGraphicsComponents(ComponentRegistry& registry) {
  // The quoted names are what scene data refers to. Changing one breaks the data that uses it,
  // while a C++ member can be renamed as long as its string stays.
  registry.Register<Camera>("Camera")
      .Field("orthographic", &Camera::orthographic)
      .Field("orthographicSize", &Camera::orthographicSize)
      .Field("fieldOfView", &Camera::fieldOfView)
      .Field("nearClipPlane", &Camera::nearClipPlane)
      .Field("farClipPlane", &Camera::farClipPlane)
      .Field("depth", &Camera::depth)
      .Field("cullingMask", &Camera::cullingMask)
      .Field("backgroundColor", &Camera::backgroundColor);
  registry.Register<Grid>("Grid").Field("cellSize", &Grid::cellSize);
  registry.Register<Tilemap>("Tilemap").Field("color", &Tilemap::color).Field("sortingOrder", &Tilemap::sortingOrder);
  registry.Register<SpriteRenderer>("SpriteRenderer")
      .Field("color", &SpriteRenderer::color)
      .Field("size", &SpriteRenderer::size)
      .Field("sortingOrder", &SpriteRenderer::sortingOrder);
  registry.Register<LineRenderer>("LineRenderer")
      .Field("useWorldSpace", &LineRenderer::useWorldSpace)
      .Field("width", &LineRenderer::width)
      .Field("color", &LineRenderer::color)
      .Field("sortingOrder", &LineRenderer::sortingOrder);
  // Registered without fields: the type can be named in data but offers nothing to set through
  // this registration.
  registry.Register<CameraBrain>("CameraBrain");
  registry.Register<VirtualCamera>("VirtualCamera")
      .Custom("m_Priority", [](VirtualCamera& c, JsonView v, FieldContext& ctx) { detail::ReadField(c.m_Priority, v, ctx); })
      .Field("follow", &VirtualCamera::follow)
      .Field("followOffset", &VirtualCamera::followOffset)
      .Field("fieldOfView", &VirtualCamera::fieldOfView)
      .Field("orthographicSize", &VirtualCamera::orthographicSize);
  registry.Register<CameraOffset>("CameraOffset").Field("m_Offset", &CameraOffset::m_Offset);
  registry.Register<NoisePerlin>("NoisePerlin")
      .Field("m_AmplitudeGain", &NoisePerlin::m_AmplitudeGain)
      .Field("m_FrequencyGain", &NoisePerlin::m_FrequencyGain)
      .Custom("m_NoiseProfile", [](NoisePerlin& n, JsonView v, FieldContext& ctx) {
        // An explicit null takes the profile away; returning the void result of reset ends the
        // reader there.
        if (v.IsNull()) return n.m_NoiseProfile.reset();
        // Either part can be left out and then keeps the default of NoiseSettings. The new profile
        // is put in place only after both parts were read, so a failed read leaves the component's
        // earlier one untouched.
        auto p = std::make_shared<NoiseSettings>();
        if (!v.IsObject()) ctx.Fail("expected {\"amplitude\": [x, y, z], \"frequency\": [x, y, z]}");
        if (JsonView a = v.Find("amplitude")) detail::ReadField(p->amplitude, a, ctx);
        if (JsonView f = v.Find("frequency")) detail::ReadField(p->frequency, f, ctx);
        n.m_NoiseProfile = std::move(p);
      });
  registry.Register<TargetGroup>("TargetGroup");
  registry.Register<Rigidbody2D>("Rigidbody2D");
}

// The UI element kinds.
void RegisterUiElementComponents(ComponentRegistry& registry) {
  // offsetMin and offsetMax go through setters instead of member pointers, and ReadVector2 holds
  // them to exactly two numbers.
  registry.Register<RectTransform>("RectTransform")
      .Field("anchorMin", &RectTransform::anchorMin)
      .Field("anchorMax", &RectTransform::anchorMax)
      .Field("pivot", &RectTransform::pivot)
      .Field("anchoredPosition", &RectTransform::anchoredPosition)
      .Field("sizeDelta", &RectTransform::sizeDelta)
      .Custom("offsetMin", [](RectTransform& t, JsonView v, FieldContext& ctx) { t.SetOffsetMin(ReadVector2(v, ctx)); })
      .Custom("offsetMax", [](RectTransform& t, JsonView v, FieldContext& ctx) { t.SetOffsetMax(ReadVector2(v, ctx)); });
  registry.Register<Text>("Text")
      .Custom("text", [](Text& t, JsonView v, FieldContext& ctx) {
        // Numbers and null are refused rather than turned into text, so a label such as 10 has to
        // be written as "10".
        if (!v.IsString()) ctx.Fail("expected a string");
        t.SetText(v.GetString());
      })
      .Field("fontSize", &Text::fontSize)
      .Field("color", &Text::color)
      .Custom("alignment", [](Text& t, JsonView v, FieldContext& ctx) {
        // The names run in rows of three from top to bottom, so the value is row * 3 + column:
        // "MiddleRight" is 1 * 3 + 2 = 5.
        t.alignment = ReadNamed(v, ctx, {"UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter",
                                         "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight"}, t.alignment);
      })
      .Custom("overflow", [](Text& t, JsonView v, FieldContext& ctx) {
        t.overflow = ReadNamed(v, ctx, {"Wrap", "Ellipsis", "Overflow"}, t.overflow);
      })
      .Field("richText", &Text::richText);
  // SetRange takes both ends at once, so each of these fields passes the slider's current value
  // for the other end. On a range of 0 to 1, a maxValue of 10 calls SetRange(0, 10).
  registry.Register<Slider>("Slider")
      .Custom("minValue", [](Slider& s, JsonView v, FieldContext& ctx) { s.SetRange(ReadNumber(v, ctx), s.maxValue()); })
      .Custom("maxValue", [](Slider& s, JsonView v, FieldContext& ctx) { s.SetRange(s.minValue(), ReadNumber(v, ctx)); })
      .Custom("value", [](Slider& s, JsonView v, FieldContext& ctx) { s.SetValue(ReadNumber(v, ctx)); });
  registry.Register<Button>("Button").Field("interactable", &Button::interactable);
  // A generic lambda lets two unrelated types share one check and setter call. The registered
  // readers capture it by copy because this local is gone once the function returns.
  auto layer_name = [](auto& target, JsonView v, FieldContext& ctx) {
    if (!v.IsString()) ctx.Fail("expected a sorting layer name");
    target.SetSortingLayerName(v.GetString());
  };
  registry.Register<Canvas>("Canvas")
      .Field("overrideSorting", &Canvas::overrideSorting)
      .Field("sortingOrder", &Canvas::sortingOrder)
      .Custom("sortingLayerName", [layer_name](Canvas& c, JsonView v, FieldContext& ctx) { layer_name(c, v, ctx); });
  registry.Register<SortingGroup>("SortingGroup")
      .Field("sortingOrder", &SortingGroup::sortingOrder)
      .Custom("sortingLayerName",
              [layer_name](SortingGroup& g, JsonView v, FieldContext& ctx) { layer_name(g, v, ctx); });
  registry.Register<CanvasGroup>("CanvasGroup")
      .Field("alpha", &CanvasGroup::alpha)
      .Field("interactable", &CanvasGroup::interactable)
      .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts);
  registry.Register<GraphicRaycaster>("GraphicRaycaster");
  registry.Register<RectMask2D>("RectMask2D");
  registry.Register<UIImage>("Image")
      .Field<Color>("color", &UIImage::color)
      .Field<bool>("raycastTarget", &UIImage::raycastTarget)
      .Field("preserveAspect", &UIImage::preserveAspect)
      .Custom("sprite", [](UIImage& i, JsonView v, FieldContext& ctx) {
        // Null is refused too, so it cannot be used to clear a sprite.
        if (!v.IsString()) ctx.Fail("expected an asset path");
        i.SetSpritePath(std::string(v.GetString()));
      });
  registry.Register<ScrollRect>("ScrollRect")
      .Field("content", &ScrollRect::content)
      .Field("viewport", &ScrollRect::viewport)
      .Field("horizontal", &ScrollRect::horizontal)
      .Field("vertical", &ScrollRect::vertical)
      .Field("movementType", &ScrollRect::movementType)
      .Field("inertia", &ScrollRect::inertia)
      .Field("decelerationRate", &ScrollRect::decelerationRate);
  registry.Register<HorizontalLayoutGroup>("HorizontalLayoutGroup")
      .Field<float>("spacing", &HorizontalLayoutGroup::spacing)
      .Field<bool>("fitContent", &HorizontalLayoutGroup::fitContent);
  registry.Register<VerticalLayoutGroup>("VerticalLayoutGroup")
      .Field<float>("spacing", &VerticalLayoutGroup::spacing)
      .Field<bool>("fitContent", &VerticalLayoutGroup::fitContent);
  registry.Register<EventSystem>("EventSystem");
  registry.Register<Dropdown>("Dropdown").Custom("options", [](Dropdown& d, JsonView v, FieldContext& ctx) {
    if (!v.IsArray()) ctx.Fail("expected an array of texts");
    // The labels are gathered first and added in one call, so a bad entry fails before the
    // dropdown has changed.
    std::vector<std::string> labels;
    for (size_t i = 0; i < v.Size(); ++i) {
      if (!v[i].IsString()) ctx.Fail("expected an array of texts");
      labels.emplace_back(v[i].GetString());
    }
    d.AddOptions(labels);
  });
}

}  // namespace

// Program start only passes on this function's address; the registry to fill is whichever one the
// caller hands in. A new component kind has to be registered here or in one of the two helpers
// called at the end.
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
  // Each collider kind gets isTrigger and center from ColliderFields, then adds the measures of
  // its own shape.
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

void RegisterPlatformLuaClasses(LuaBinder& binder) {
  RegisterEngineLuaClasses(binder);
  RegisterUiLuaClasses(binder);
}

namespace {
// Runs as the program starts, before main: the rooms below cannot name this
// file, so it hands them what it knows (the library is linked whole for it).
const bool registered = [] {
  ComponentRegistry::AddBuiltIns(&RegisterPlatformComponents);
  // Name and bytes arrive by value and are moved on, which spares a second copy of the content.
  // The return type is spelled out because make_shared gives a pointer to the derived type, which
  // then converts to Object.
  AssetBundle::SetAssetMaker(AssetType::Texture2D, [](std::string name, std::string bytes) -> std::shared_ptr<Object> {
    return std::make_shared<Texture2D>(std::move(name), std::move(bytes));
  });
  AssetBundle::SetAssetMaker(AssetType::AudioClip, [](std::string name, std::string bytes) -> std::shared_ptr<Object> {
    return std::make_shared<AudioClip>(std::move(name), std::move(bytes));
  });
  // The lambda runs for its effects; the value only gives the constant something to hold.
  return true;
}();
}  // namespace

// The input room sits below core, so the root registers its reset.
CORVID_PROCESS_RESET(Input, &Input::Reset);

}  // namespace corvid
