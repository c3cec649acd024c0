#include "skill/skill_module.h"

#include "platform/core/component_registry.h"
#include "skill/curve_container.h"
#include "skill/editor_scene_updater.h"
#include "skill/entity_behaviour.h"
#include "skill/json_stream_work.h"

namespace corvid {

namespace {

using Skill::AnimatorData;
using Skill::CurveContainer;
using Skill::EntityBehaviour;

template <class F>
F Read(JsonView v, FieldContext& ctx) {
  F value{};
  detail::ReadField(value, v, ctx);
  return value;
}

// An error inside element i of a list field names the element; the place is
// only spelled out on error, since templates are instantiated many times over.
[[noreturn]] void Rethrow(const SceneFormatError& e, long i) {
  if (!e.structured) throw e;
  throw SceneFormatError(e.source, e.where + "[" + std::to_string(i) + "]", e.message);
}

// A list of paths from the template's root to objects that carry a C.
template <class C>
void ReadComponentList(std::vector<Handle<C>>& list, JsonView v, FieldContext& ctx) {
  if (!v.IsArray()) ctx.Fail("expected an array of paths");
  list.assign(v.Size(), Handle<C>());
  for (size_t i = 0; i < v.Size(); ++i) {
    if (!v[i].IsString()) ctx.Fail("expected an array of paths");
    ctx.Defer(std::string(v[i].GetString()), [&list, i](SceneObject* o) {
      if (i < list.size()) list[i] = o ? o->GetComponent<C>() : nullptr;
    });
  }
}

// The states of a template's "AnimatorDatas", read once and copied into each
// instance, with the paths of the animators to resolve for every copy.
struct AnimatorDatasForm {
  std::vector<AnimatorData> datas;
  std::vector<std::pair<size_t, std::string>> animators;  // element, path of its animator
};

// "AnimatorDatas": [{"animator": "Body", "animationName": "attack", "duration": 1.2,
//                    "isLoop": false, "layer": 0, "animatorIndex": 0}]
// animationNameHash may be left out: it is the name's hash then.
std::shared_ptr<const AnimatorDatasForm> ParseAnimatorDatas(JsonView v, FieldContext& ctx) {
  if (!v.IsArray()) ctx.Fail("expected an array of animation states");
  auto form = std::make_shared<AnimatorDatasForm>();
  form->datas.assign(v.Size(), AnimatorData{});
  size_t i = 0;
  try {
    for (; i < v.Size(); ++i) {
      JsonView e = v[i];
      if (!e.IsObject()) ctx.Fail("expected an animation state object");
      AnimatorData& d = form->datas[i];
      bool hashGiven = false;
      for (size_t k = 0; k < e.Size(); ++k) {
        std::string_view key = e.MemberName(k);
        JsonView x = e.MemberValue(k);
        if (key == "animator") {
          if (x.IsNull()) continue;
          if (!x.IsString()) ctx.Fail("expected a path to an object");
          form->animators.emplace_back(i, std::string(x.GetString()));
        } else if (key == "animationName") {
          d.animationName = Read<std::string>(x, ctx);
        } else if (key == "animationNameHash") {
          d.animationNameHash = Read<int>(x, ctx);
          hashGiven = true;
        } else if (key == "duration") {
          d.duration = Read<float>(x, ctx);
        } else if (key == "isLoop") {
          d.isLoop = Read<bool>(x, ctx);
        } else if (key == "layer") {
          d.layer = Read<int>(x, ctx);
        } else if (key == "animatorIndex") {
          d.animatorIndex = Read<int>(x, ctx);
        } else {
          ctx.Fail("unknown member \"" + std::string(key) + "\" of an animation state");
        }
      }
      if (!hashGiven) d.animationNameHash = Animator::StringToHash(d.animationName);
    }
  } catch (const SceneFormatError& error) {
    Rethrow(error, long(i));
  }
  return form;
}

void ReadAnimatorDatas(EntityBehaviour& b, JsonView v, FieldContext& ctx) {
  // Read once per template: walking the JSON again for every actor made from
  // it cost more than copying the states.
  const auto form = ctx.Remember<AnimatorDatasForm>([&] { return ParseAnimatorDatas(v, ctx); });
  b.AnimatorDatas = form->datas;
  for (const auto& [i, path] : form->animators) {
    ctx.Defer(path, [&b, i = i](SceneObject* o) {
      if (i < b.AnimatorDatas.size()) b.AnimatorDatas[i].animator = o ? o->GetComponent<Animator>() : nullptr;
    });
  }
}

// "allCurves": [{"name": "rise", "curve": {...the skill files' curve form...}}]
void ReadCurves(CurveContainer& c, JsonView v, FieldContext& ctx) {
  if (!v.IsArray()) ctx.Fail("expected an array of curves");
  c.allCurves.clear();
  size_t i = 0;
  try {
    for (; i < v.Size(); ++i) {
      JsonView e = v[i];
      if (!e.IsObject()) ctx.Fail("expected an object with \"name\" and \"curve\"");
      Skill::CurveInfo info;
      info.name = Read<std::string>(e["name"], ctx);
      try {
        info.curve = Skill::JsonStreamWork::JsonToCurve(e["curve"]);
      } catch (const std::exception& error) {
        ctx.Fail(std::string("curve: ") + error.what());
      }
      c.allCurves.push_back(std::move(info));
    }
  } catch (const SceneFormatError& error) {
    Rethrow(error, long(i));
  }
}

}  // namespace

void InstallSkillModule() {
  auto& registry = ComponentRegistry::Instance();
  registry.Register<EntityBehaviour>("EntityBehaviour")
      .Custom("Animators", [](EntityBehaviour& b, JsonView v, FieldContext& ctx) {
        ReadComponentList(b.Animators, v, ctx);
      })
      .Custom("ParticleSystems", [](EntityBehaviour& b, JsonView v, FieldContext& ctx) {
        ReadComponentList(b.ParticleSystems, v, ctx);
      })
      .Field("Collider", &EntityBehaviour::Collider)
      .Custom("AnimatorDatas", &ReadAnimatorDatas);
  registry.Register<CurveContainer>("CurveContainer").Custom("allCurves", &ReadCurves);
  registry.Register<Skill::EditorSceneUpdater>("EditorSceneUpdater");
}

}  // namespace corvid
