/*
 * Turns JSON text into object descriptions, and descriptions into live objects. Parsing checks
 * structure, component types and field names, and reports errors as SceneFormatError with the path
 * of the offending member. Instantiation goes through ComponentAccess: Build creates the objects
 * and sets their fields, queued references are resolved once the whole set exists, and only then
 * are components awakened, parents first. A failure before awakening removes everything built so
 * far. Templates and scenes keep their descriptions, so each can be instantiated many times.
 */
#include "platform/scene.h"

#include "platform/engine_loop.h"
#include "platform/file_util.h"
#include "platform/log.h"
#include "platform/scene_object.h"

namespace corvid {

namespace {

// Messages read source: path: reason, and the path is left out when the error concerns the whole
// document.
[[noreturn]] void Fail(std::string_view source, const std::string& where, std::string_view message) {
  std::string text(source.empty() ? "<scene>" : source);
  if (!where.empty()) text += ": " + where;
  text += ": ";
  text += message;
  throw SceneFormatError(text);
}

Vector3 ReadVector(JsonView v, std::string_view source, const std::string& where) {
  FieldContext ctx;
  ctx.source = std::string(source);
  ctx.where = where;
  Vector3 out;
  // Fills three floats starting at x, which relies on x, y and z lying next to each other in
  // Vector3.
  detail::ReadFloats(v, &out.x, 3, "xyz", ctx);
  return out;
}

std::shared_ptr<const JsonDocument> ParseText(std::string_view text, const std::string& source) {
  try {
    return std::make_shared<const JsonDocument>(JsonDocument::Parse(text, source));
  } catch (const JsonParseError& e) {
    // Rethrown under the loader's own type, so callers catch one exception for bad syntax and bad
    // structure alike.
    throw SceneFormatError(e.what());
  }
}

std::string ReadFile(const std::string& path) {
  auto text = ReadWholeFile(path);
  if (!text) throw SceneFormatError(path + ": cannot open the file");
  return std::move(*text);
}

}  // namespace

ObjectDescription ParseObjectDescription(JsonView value, const std::shared_ptr<const JsonDocument>& document,
                                         std::string_view source, std::string where) {
  if (!value.IsObject()) Fail(source, where, "expected an object");
  ObjectDescription d;
  d.where = where;
  // Component fields are kept as JsonViews and converted only in Build, so each description shares
  // ownership of the document they look into.
  d.document = document;
  // The path grows with the nesting, for example
  // objects[0].children[2].components[1].fields.speed. A template's root has an empty path, so its
  // members start without a dot.
  const std::string at = where.empty() ? std::string() : where + ".";
  for (size_t i = 0; i < value.Size(); ++i) {
    const std::string_view key = value.MemberName(i);
    const JsonView v = value.MemberValue(i);
    const std::string here = at + std::string(key);
    if (key == "name") {
      if (!v.IsString()) Fail(source, here, "expected a string");
      d.name = std::string(v.GetString());
    } else if (key == "tag") {
      if (!v.IsString()) Fail(source, here, "expected a string");
      d.tag = std::string(v.GetString());
    } else if (key == "layer") {
      // A number outside 0..31 is not a string either, so it falls through to the error, as does a
      // name that NameToLayer answers with a negative value.
      if (v.IsInt() && v.GetInt() >= 0 && v.GetInt() < 32) {
        d.layer = v.GetInt();
      } else if (v.IsString() && NameToLayer(v.GetString()) >= 0) {
        d.layer = NameToLayer(v.GetString());
      } else {
        Fail(source, here, "expected a layer number 0..31 or a layer name");
      }
    } else if (key == "active" || key == "persistent") {
      if (!v.IsBool()) Fail(source, here, "expected true or false");
      (key == "active" ? d.active : d.persistent) = v.GetBool();
    } else if (key == "position") {
      d.position = ReadVector(v, source, here);
    } else if (key == "rotation") {
      d.rotation = Quaternion::Euler(ReadVector(v, source, here));
    } else if (key == "scale") {
      d.scale = ReadVector(v, source, here);
    } else if (key == "components") {
      if (!v.IsArray()) Fail(source, here, "expected an array");
      const auto& registry = ComponentRegistry::Instance();
      for (size_t k = 0; k < v.Size(); ++k) {
        const JsonView cv = v[k];
        const std::string cw = here + "[" + std::to_string(k) + "]";
        if (!cv.IsObject()) Fail(source, cw, "expected an object");
        ObjectDescription::ComponentDescription c;
        c.where = cw;
        // Looked up before the member loop, because "fields" may come before "type" in the text
        // and its names can only be checked against a known type.
        const JsonView type = cv["type"];
        if (!type.IsString()) Fail(source, cw, "a component needs a \"type\" string");
        c.type = std::string(type.GetString());
        if (!registry.Has(c.type)) Fail(source, cw, "unknown component type \"" + c.type + "\"");
        for (size_t m = 0; m < cv.Size(); ++m) {
          const std::string_view ck = cv.MemberName(m);
          const JsonView cval = cv.MemberValue(m);
          if (ck == "type") continue;
          if (ck == "enabled") {
            if (!cval.IsBool()) Fail(source, cw + ".enabled", "expected true or false");
            c.enabled = cval.GetBool();
          } else if (ck == "fields") {
            if (!cval.IsObject()) Fail(source, cw + ".fields", "expected an object");
            for (size_t f = 0; f < cval.Size(); ++f) {
              const std::string_view fname = cval.MemberName(f);
              if (!registry.HasField(c.type, fname))
                Fail(source, cw + ".fields." + std::string(fname),
                     "unknown field \"" + std::string(fname) + "\" of " + c.type);
              // Only the name has been checked so far; a value of the wrong kind shows up when
              // Build sets the field. Fields are set in the order they are written.
              c.fields.emplace_back(std::string(fname), cval.MemberValue(f));
            }
          } else {
            Fail(source, cw, "unknown member \"" + std::string(ck) + "\"");
          }
        }
        d.components.push_back(std::move(c));
      }
    } else if (key == "children") {
      if (!v.IsArray()) Fail(source, here, "expected an array");
      for (size_t k = 0; k < v.Size(); ++k) {
        // Children use the same format to any depth, and share the same document.
        d.children.push_back(ParseObjectDescription(v[k], document, source, here + "[" + std::to_string(k) + "]"));
      }
    } else {
      Fail(source, here, "unknown member \"" + std::string(key) + "\"");
    }
  }
  // Members that were not given keep the defaults of ObjectDescription.
  return d;
}

// Builds hierarchies in three passes: objects and components without any
// life-cycle call, then fields and references, then Awake and OnEnable.
struct ComponentAccess {
  struct Built {
    std::vector<SceneObject*> roots;
    std::vector<SceneObject*> order;  // parents before children
  };

  // Creates one object with its components, then recurses into its children. It writes private
  // members directly, so that nothing is awakened while the hierarchy is incomplete. top is true
  // only for the descriptions passed to Instantiate, whose objects may still hang under an
  // existing parent.
  static SceneObject* Build(const ObjectDescription& d, Transform* parent, bool top, Built& built,
                            FieldContext& ctx, std::string_view source) {
    EngineLoop& engine = EngineLoop::Instance();
    auto* o = new SceneObject(d.name);
    o->engine_ = &engine;
    // Stays set until the last pass of Instantiate clears it, just before that object's components
    // are awakened.
    o->awaken_deferred_ = true;
    o->tag_ = d.tag;
    o->layer_ = d.layer;
    o->active_self_ = d.active;
    // Persistence counts only for an object without a parent; on a child, or on a template placed
    // under a parent, the flag is dropped.
    o->persistent_ = d.persistent && parent == nullptr;
    Transform* t = o->transform_;
    t->local_position_ = d.position;
    t->local_rotation_ = d.rotation;
    t->local_scale_ = d.scale;
    if (parent != nullptr) {
      t->parent_ = parent;
      parent->children_.push_back(t);
    } else {
      engine.AddRoot(o);
    }
    // Recorded before any component is created, so that if a type or field below throws, the catch
    // in Instantiate still finds this root and destroys it.
    if (top) built.roots.push_back(o);
    built.order.push_back(o);
    const auto& registry = ComponentRegistry::Instance();
    for (const auto& cd : d.components) {
      auto component = registry.Create(cd.type);
      // The parser has checked the type already, but a description can also be put together by
      // other means.
      if (!component) Fail(source, cd.where, "unknown component type \"" + cd.type + "\"");
      // The plain pointer is taken before ownership moves to the object, as the fields are set
      // after attaching.
      Component* c = component.get();
      c->enabled_ = cd.enabled;
      o->Attach(std::move(component));
      for (const auto& [name, value] : cd.fields) {
        // Gives SetField the path to name in an error. References to other objects are queued in
        // ctx.deferred, since their targets may not be built yet.
        ctx.where = cd.where + ".fields." + name;
        registry.SetField(*c, name, value, ctx);
      }
    }
    for (const auto& child : d.children) Build(child, t, false, built, ctx, source);
    return o;
  }

  // Finds an object by path among those just built. "Ship/Turret/Barrel" splits into the root name
  // "Ship" and the rest "Turret/Barrel", searched below that root. If several roots share the
  // name, the next one is tried when the search in one fails. Null means no match.
  static SceneObject* Resolve(const Built& built, std::string_view path) {
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    for (SceneObject* r : built.roots) {
      if (r->Name() != first) continue;
      if (Transform* t = r->transform_->Find(rest)) return t->GetSceneObject();
    }
    // A path inside a single template may leave out the root's name.
    if (built.roots.size() == 1) {
      // Tried last, so a path that starts with the root's name takes precedence over one relative
      // to it.
      if (Transform* t = built.roots[0]->transform_->Find(path)) return t->GetSceneObject();
    }
    return nullptr;
  }

  // Builds all descriptions as one set, so they can refer to each other, and returns the roots
  // that survived awakening. It throws if a type, field or reference is wrong, and then leaves no
  // objects behind.
  static std::vector<SceneObject*> Instantiate(const std::vector<const ObjectDescription*>& descriptions,
                                               Transform* parent, std::string_view source) {
    EngineLoop& engine = EngineLoop::Instance();
    Built built;
    FieldContext ctx;
    ctx.source = std::string(source);
    try {
      for (const ObjectDescription* d : descriptions) {
        Build(*d, parent, true, built, ctx, source);
      }
      // Runs after every description is built, so a reference may point forwards, or into another
      // root. deferred and deferred_where run in parallel: entry i of one belongs to entry i of
      // the other.
      for (size_t i = 0; i < ctx.deferred.size(); ++i) {
        SceneObject* target = Resolve(built, ctx.deferred[i].first);
        if (target == nullptr) {
          ctx.where = ctx.deferred_where[i];
          ctx.Fail("no object at \"" + ctx.deferred[i].first + "\"");
        }
        ctx.deferred[i].second(target);
      }
    } catch (...) {
      // Nothing is awake yet: remove what was built without life-cycle calls.
      for (SceneObject* r : built.roots) engine.DestroyObjectNow(r);
      throw;
    }
    // From here user code runs and may destroy objects that are still waiting their turn. Handles
    // make that visible, where plain pointers would dangle.
    std::vector<Handle<SceneObject>> order(built.order.begin(), built.order.end());
    for (auto& h : order) {
      if (!h) continue;
      SceneObject* o = h.Get();
      o->awaken_deferred_ = false;
      SceneObject* p = o->Parent();
      // Needs the parent's value to be final, which the parents-first order ensures. An active
      // child of an inactive parent comes out inactive, and so do its own children.
      o->active_in_hierarchy_ = o->active_self_ && (p == nullptr || p->active_in_hierarchy_);
      // Components of inactive objects are not awakened here.
      if (!o->active_in_hierarchy_) continue;
      // An Awake call may add components or destroy this very object, so the handle and the size
      // are tested again at each step, and an index is used because iterators would not survive
      // growth.
      for (size_t i = 0; h && i < o->components_.size(); ++i) {
        Component* c = o->components_[i].get();
        // An earlier Awake may already have awakened or destroyed this component.
        if (!c->awake_ && !c->destroyed_) engine.Awaken(c);
      }
    }
    std::vector<SceneObject*> out;
    // A root destroyed during awakening is left out, so the result can be shorter than the list of
    // descriptions.
    for (SceneObject* r : built.roots) {
      if (Object::IsAlive(r)) out.push_back(r);
    }
    return out;
  }
};

SceneObject* InstantiateDescription(const ObjectDescription& description, Transform* parent,
                                    std::string_view source) {
  auto roots = ComponentAccess::Instantiate({&description}, parent, source);
  // Null when the object was destroyed while its own hierarchy was awakening.
  return roots.empty() ? nullptr : roots.front();
}

std::shared_ptr<ObjectTemplate> ObjectTemplate::FromJson(std::string_view text, std::string source) {
  auto doc = ParseText(text, source);
  auto t = std::make_shared<ObjectTemplate>();
  // The root's path is empty, so errors name members directly, such as "components[0]".
  t->root_ = ParseObjectDescription(doc->Root(), doc, source, "");
  t->SetName(t->root_.name);
  // Moved last, because the parsing above still needs it for its messages.
  t->source_ = std::move(source);
  return t;
}

std::shared_ptr<ObjectTemplate> ObjectTemplate::FromFile(const std::string& path) {
  return FromJson(ReadFile(path), path);
}

// The stored description is only read, so each call yields a separate copy.
SceneObject* ObjectTemplate::Instantiate(Transform* parent) const {
  return InstantiateDescription(root_, parent, source_);
}

std::shared_ptr<Scene> Scene::FromJson(std::string_view text, std::string source) {
  auto doc = ParseText(text, source);
  JsonView root = doc->Root();
  // Tested up front, as the loop below reads the root by its members.
  if (!root.IsObject()) Fail(source, "", "a scene is an object with \"objects\"");
  auto scene = std::make_shared<Scene>();
  for (size_t i = 0; i < root.Size(); ++i) {
    const std::string_view key = root.MemberName(i);
    const JsonView v = root.MemberValue(i);
    if (key == "name") {
      if (!v.IsString()) Fail(source, "name", "expected a string");
      scene->name_ = std::string(v.GetString());
    } else if (key == "objects") {
      if (!v.IsArray()) Fail(source, "objects", "expected an array");
      for (size_t k = 0; k < v.Size(); ++k) {
        scene->objects_.push_back(ParseObjectDescription(v[k], doc, source, "objects[" + std::to_string(k) + "]"));
      }
    } else {
      Fail(source, std::string(key), "unknown member \"" + std::string(key) + "\"");
    }
  }
  scene->source_ = std::move(source);
  return scene;
}

std::shared_ptr<Scene> Scene::FromFile(const std::string& path) { return FromJson(ReadFile(path), path); }

std::vector<SceneObject*> Scene::Instantiate() const {
  std::vector<const ObjectDescription*> list;
  // The reference matters: pointers to loop copies would dangle. These point into objects_, which
  // stays unchanged during the call.
  for (const auto& d : objects_) list.push_back(&d);
  // All objects go in one call, so references can cross from one root to another. With more than
  // one root, such a path must begin with the root's name.
  return ComponentAccess::Instantiate(list, nullptr, source_);
}

}  // namespace corvid
