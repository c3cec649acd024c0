/*
 * Turns JSON text into checked object descriptions, and those into live scene objects. Parsing
 * converts names, transforms and layers at once but leaves component field values as views into
 * the shared document; they are converted when HierarchyBuilder builds an instance, so format
 * errors can arise both at load and at instantiation. Such errors start out with a path like
 * objects[0].name, and the FromJson and Instantiate methods use the text to add line and column
 * through Located. ParseObjectDescription and InstantiateDescription leave that step to their
 * callers.
 */
#include "platform/core/scene.h"

#include <cstddef>
#include <memory_resource>
#include <span>
#include <utility>

#include "platform/core/engine_loop.h"
#include "platform/core/file_util.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"

namespace corvid {

namespace {

[[noreturn]] void Fail(std::string_view source, const std::string& where, std::string_view message) {
  throw SceneFormatError(std::string(source), where, std::string(message));
}

// Finds where the value at a JSON path ("objects[0].components[1].fields.x")
// starts in text that has already parsed, as a byte offset; npos if not found.
class PathLocator {
 public:
  explicit PathLocator(std::string_view text) : t_(text) {}

  // Consumes the path piece by piece while i moves to the start of the value named so far; an
  // empty path gives the first value. For objects[0].name in {"objects":[{"name":"A"}]}, i goes
  // from 0 to the array at 11, to its first element at 12 and to the string at 20.
  size_t Find(std::string_view path) {
    size_t i = Ws(0);
    while (!path.empty() && i < t_.size()) {
      if (path.front() == '.') path.remove_prefix(1);
      if (path.front() == '[') {
        const size_t close = path.find(']');
        if (close == std::string_view::npos || t_[i] != '[') return npos;
        size_t index = 0;
        for (char c : path.substr(1, close - 1)) index = index * 10 + static_cast<size_t>(c - '0');
        path.remove_prefix(close + 1);
        i = Ws(i + 1);
        // Passes index elements, each with its comma. In an array of two, index 2 finds a bracket
        // where the second comma should be and gives npos.
        for (size_t k = 0; k < index; ++k) {
          i = Ws(Skip(i));
          if (i >= t_.size() || t_[i] != ',') return npos;
          i = Ws(i + 1);
        }
      } else {
        const size_t end = path.find_first_of(".[");
        const std::string_view key = path.substr(0, end);
        path.remove_prefix(end == std::string_view::npos ? path.size() : end);
        if (t_[i] != '{') return npos;
        i = Ws(i + 1);
        for (;;) {
          if (i >= t_.size() || t_[i] != '"') return npos;
          const size_t key_end = Skip(i);
          const bool match = Unquote(i, key_end) == key;
          i = Ws(key_end);
          if (i >= t_.size() || t_[i] != ':') return npos;
          i = Ws(i + 1);
          if (match) break;
          i = Ws(Skip(i));
          if (i >= t_.size() || t_[i] != ',') return npos;
          i = Ws(i + 1);
        }
      }
    }
    return i < t_.size() ? i : npos;
  }

  static constexpr size_t npos = std::string_view::npos;

 private:
  size_t Ws(size_t i) const {
    while (i < t_.size() && (t_[i] == ' ' || t_[i] == '\t' || t_[i] == '\n' || t_[i] == '\r')) ++i;
    return i;
  }
  // The end of the value starting at i.
  size_t Skip(size_t i) const {
    // Strings end at the first unescaped quote. Arrays and objects end where the bracket depth
    // returns to 0, with strings passed over whole, so the brace inside the string of {"a":"}"}
    // does not count. Anything else runs up to a comma, closing bracket or whitespace.
    if (i >= t_.size()) return i;
    if (t_[i] == '"') {
      for (++i; i < t_.size(); ++i) {
        if (t_[i] == '\\') ++i;
        else if (t_[i] == '"') return i + 1;
      }
      return i;
    }
    if (t_[i] == '{' || t_[i] == '[') {
      int depth = 0;
      for (; i < t_.size(); ++i) {
        const char c = t_[i];
        if (c == '"') {
          i = Skip(i) - 1;
        } else if (c == '{' || c == '[') {
          ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
          return i + 1;
        }
      }
      return i;
    }
    while (i < t_.size() && t_[i] != ',' && t_[i] != '}' && t_[i] != ']' && t_[i] != ' ' && t_[i] != '\n' &&
           t_[i] != '\r' && t_[i] != '\t')
      ++i;
    return i;
  }
  // Keys with escapes compare as written; paths name them decoded, so such
  // a key is simply not found and the error keeps its path alone.
  std::string_view Unquote(size_t begin, size_t end) const { return t_.substr(begin + 1, end - begin - 2); }

  std::string_view t_;
};

// The same error with the line and column of its value in `text`.
SceneFormatError Located(const SceneFormatError& e, std::string_view text) {
  // Unstructured errors go through unchanged, and so do those that already have a line, which
  // makes a second call harmless.
  if (!e.structured || e.line > 0) return e;
  const size_t at = PathLocator(text).Find(e.where);
  if (at == PathLocator::npos) return e;
  int line = 1, column = 1;
  for (size_t i = 0; i < at; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return SceneFormatError(e.source, e.where, e.message, line, column);
}

Vector3 ReadVector(JsonView v, std::string_view source, const std::string& where) {
  FieldContext ctx;
  ctx.source = std::string(source);
  ctx.where = where;
  Vector3 out;
  detail::ReadFloats(v, &out.x, 3, "xyz", ctx);
  return out;
}

// The document is shared because each description keeps it for the views in its fields. Parse
// errors become SceneFormatError here, so loading code can catch one type for both bad JSON and
// bad content.
std::shared_ptr<const JsonDocument> ParseText(std::string_view text, const std::string& source) {
  try {
    return std::make_shared<const JsonDocument>(JsonDocument::Parse(text, source));
  } catch (const JsonParseError& e) {
    throw SceneFormatError(e.what());
  }
}

std::string ReadFile(const std::string& path) {
  auto text = ReadWholeFile(path);
  if (!text) throw SceneFormatError(path + ": cannot open the file: " + text.error());
  return std::move(*text);
}

}  // namespace

namespace {
// Deeper hierarchies are refused rather than risk the stack of every walk
// over them (activation, destruction, lookups).
constexpr int kMaxObjectDepth = 256;

ObjectDescription ParseObject(JsonView value, const std::shared_ptr<const JsonDocument>& document,
                              std::string_view source, std::string where, int depth);
}  // namespace

// The outermost object is level 1, so a hierarchy of 256 levels passes and a 257th is refused.
ObjectDescription ParseObjectDescription(JsonView value, const std::shared_ptr<const JsonDocument>& document,
                                         std::string_view source, std::string where) {
  return ParseObject(value, document, source, std::move(where), 1);
}

namespace {
// Reads one object and, by recursion, its children. Members may come in any order and missing ones
// keep the description's defaults; an unknown member or a wrong type throws, so a misspelt name is
// not silently ignored. The path in where is extended for each member, ready for an error.
ObjectDescription ParseObject(JsonView value, const std::shared_ptr<const JsonDocument>& document,
                              std::string_view source, std::string where, int depth) {
  if (!value.IsObject()) Fail(source, where, "expected an object");
  if (depth > kMaxObjectDepth)
    Fail(source, where, "objects nest deeper than " + std::to_string(kMaxObjectDepth) + " levels");
  ObjectDescription d;
  d.where = where;
  d.document = document;
  // Avoids a leading dot at the root of a template: where objects[0] gives objects[0].name, an
  // empty path gives name.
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
        // Looked up by name before the member loop, because the fields need the type to find their
        // setters and may stand ahead of it in the text.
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
              // Looking the setter up now reports a misspelt field at load, and spares Build a
              // lookup by name for each copy.
              const FieldSetter* setter = registry.FindSetter(c.type, fname);
              if (setter == nullptr)
                Fail(source, cw + ".fields." + std::string(fname),
                     "unknown field \"" + std::string(fname) + "\" of " + c.type);
              c.fields.push_back({std::string(fname), cval.MemberValue(f), setter, {}});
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
        d.children.push_back(ParseObject(v[k], document, source, here + "[" + std::to_string(k) + "]", depth + 1));
      }
    } else {
      Fail(source, here, "unknown member \"" + std::string(key) + "\"");
    }
  }
  return d;
}

}  // namespace

// Builds hierarchies in three passes: objects and components without any
// life-cycle call, then fields and references, then Awake and OnEnable.
struct HierarchyBuilder {
  struct Built {
    explicit Built(std::pmr::memory_resource* arena) : roots(arena), order(arena) {}
    std::pmr::vector<SceneObject*> roots;
    std::pmr::vector<SceneObject*> order;  // parents before children
  };

  // Creates the object, its components and then its children, writing private members directly, as
  // this pass must make no life-cycle call. The top flag marks the roots of this instantiation,
  // which is not the same as having no parent: a template built under an existing Transform has a
  // root with a parent.
  static SceneObject* Build(const ObjectDescription& d, Transform* parent, bool top, Built& built,
                            FieldContext& ctx, std::string_view source) {
    EngineLoop& engine = EngineLoop::Instance();
    auto* o = new SceneObject(d.name);
    o->engine_ = &engine;
    o->awaken_deferred_ = true;
    o->tag_ = d.tag;
    o->layer_ = d.layer;
    o->active_self_ = d.active;
    // Persistence counts for objects without a parent; on a child the flag is dropped.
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
    // Recorded before the components are made, so that when one of them throws, the cleanup in
    // Instantiate finds this partly built tree.
    if (top) built.roots.push_back(o);
    built.order.push_back(o);
    const auto& registry = ComponentRegistry::Instance();
    o->components_.reserve(o->components_.size() + d.components.size());
    for (const auto& cd : d.components) {
      auto component = registry.Create(cd.type);
      if (!component) Fail(source, cd.where, "unknown component type \"" + cd.type + "\"");
      Component* c = component.get();
      c->enabled_ = cd.enabled;
      o->Attach(std::move(component));
      for (const auto& f : cd.fields) {
        // Reuses the buffer: a template instantiated thousands of times
        // would otherwise allocate this path for every field of every copy.
        ctx.where.assign(cd.where).append(".fields.").append(f.name);
        // The memo belongs to the field's description, not to the copy, so each instantiation of a
        // template hands the setter the same one. It is taken back below, so that it cannot serve
        // another field.
        ctx.memo = &f.memo;
        if (f.setter != nullptr) (*f.setter)(*c, f.value, ctx);
        else registry.SetField(*c, f.name, f.value, ctx);
        ctx.memo = nullptr;
      }
    }
    for (const auto& child : d.children) Build(child, t, false, built, ctx, source);
    return o;
  }

  // Looks for Car/Wheel as Wheel below a root named Car. If several roots share the name, the
  // search goes on to the next one when the first has no such descendant; null means nothing
  // matched.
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
      if (Transform* t = built.roots[0]->transform_->Find(path)) return t->GetSceneObject();
    }
    return nullptr;
  }

  // Calls `emit` with each root that is still alive once every component is awake.
  template <class Emit>
  static void Instantiate(std::span<const ObjectDescription* const> descriptions, Transform* parent,
                          std::string_view source, Emit&& emit) {
    EngineLoop& engine = EngineLoop::Instance();
    // The lists of one instantiation live on the stack while they are small:
    // templates are copied thousands of times, each copy would otherwise pay
    // for a handful of short-lived heap blocks.
    alignas(std::max_align_t) std::byte scratch[2048];
    // Declared ahead of built and ctx so that it is destroyed after them. It turns to the heap
    // once the 2048 bytes are used up, and releases its memory only at the end.
    std::pmr::monotonic_buffer_resource arena(scratch, sizeof scratch);
    Built built(&arena);
    FieldContext ctx(&arena);
    ctx.source = std::string(source);
    ctx.where.reserve(128);  // one block for every field path, not one per longer path
    try {
      for (const ObjectDescription* d : descriptions) {
        Build(*d, parent, true, built, ctx, source);
      }
      // Resolved after all trees stand, so a reference may name an object that comes later in the
      // text or under another root. The list deferred_where runs parallel to deferred and gives
      // the path for the error.
      for (size_t i = 0; i < ctx.deferred.size(); ++i) {
        SceneObject* target = Resolve(built, ctx.deferred[i].first);
        if (target == nullptr) {
          ctx.where.assign(ctx.deferred_where[i].data(), ctx.deferred_where[i].size());
          ctx.Fail("no object at \"" + ctx.deferred[i].first + "\"");
        }
        ctx.deferred[i].second(target);
      }
    } catch (...) {
      // Nothing is awake yet: remove what was built without life-cycle calls,
      // at once even when an OnDestroy instantiated it (where immediate
      // destruction otherwise waits for the destruction under way).
      const int depth = std::exchange(engine.destroy_depth_, 0);
      for (SceneObject* r : built.roots) engine.DestroyObjectNow(r);
      engine.destroy_depth_ = depth;
      throw;
    }
    // Awake may run code that destroys objects of this same batch, so the raw pointers are
    // exchanged for handles, which then read as none.
    std::pmr::vector<Handle<SceneObject>> order(built.order.begin(), built.order.end(), &arena);
    for (auto& h : order) {
      if (!h) continue;
      SceneObject* o = h.Get();
      o->awaken_deferred_ = false;
      SceneObject* p = o->Parent();
      // Needs the parents-first order, as the parent's value must be settled. An object marked
      // active under an inactive parent gets false here, and its components are not awakened.
      o->active_in_hierarchy_ = o->active_self_ && (p == nullptr || p->active_in_hierarchy_);
      if (!o->active_in_hierarchy_) continue;
      // Handle and size are tested anew on each turn, since an Awake may destroy the object or add
      // components, which also rules out iterators. Components already awake or destroyed by then
      // are passed over.
      for (size_t i = 0; h && i < o->components_.size(); ++i) {
        Component* c = o->components_[i].get();
        if (!c->awake_ && !c->destroyed_) engine.Awaken(c);
      }
    }
    for (SceneObject* r : built.roots) {
      if (Object::IsAlive(r)) emit(r);
    }
  }
};

SceneObject* InstantiateDescription(const ObjectDescription& description, Transform* parent,
                                    std::string_view source) {
  const ObjectDescription* one[] = {&description};
  SceneObject* root = nullptr;
  HierarchyBuilder::Instantiate(one, parent, source, [&root](SceneObject* r) { if (root == nullptr) root = r; });
  return root;
}

std::shared_ptr<ObjectTemplate> ObjectTemplate::FromJson(std::string_view text, std::string source) {
  auto doc = ParseText(text, source);
  auto t = std::make_shared<ObjectTemplate>();
  try {
    // The empty path makes error paths relative to the root object, such as
    // components[0].fields.x, which is also where PathLocator begins.
    t->root_ = ParseObjectDescription(doc->Root(), doc, source, "");
  } catch (const SceneFormatError& e) {
    throw Located(e, text);
  }
  t->SetName(t->root_.name);
  t->source_ = std::move(source);
  // The parameter is a view of the caller's memory; the copy lets Instantiate locate errors after
  // that buffer has gone.
  t->text_ = std::make_shared<const std::string>(text);
  return t;
}

std::shared_ptr<ObjectTemplate> ObjectTemplate::FromFile(const std::string& path) {
  return FromJson(ReadFile(path), path);
}

SceneObject* ObjectTemplate::Instantiate(Transform* parent) const {
  try {
    return InstantiateDescription(root_, parent, source_);
  } catch (const SceneFormatError& e) {
    if (text_) throw Located(e, *text_);
    throw;
  }
}

// Parse throws errors that carry a path; the text for turning it into a line is at hand here.
// Parse leaves text_ unset, so the scene gets its copy once parsing has succeeded.
std::shared_ptr<Scene> Scene::FromJson(std::string_view text, std::string source) {
  try {
    auto scene = Parse(text, std::move(source));
    scene->text_ = std::make_shared<const std::string>(text);
    return scene;
  } catch (const SceneFormatError& e) {
    throw Located(e, text);
  }
}

// Both members are optional: a scene without objects is valid and instantiates to an empty list.
std::shared_ptr<Scene> Scene::Parse(std::string_view text, std::string source) {
  auto doc = ParseText(text, source);
  JsonView root = doc->Root();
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
  // Moved last, because the Fail calls above still need it.
  scene->source_ = std::move(source);
  return scene;
}

std::shared_ptr<Scene> Scene::FromFile(const std::string& path) { return FromJson(ReadFile(path), path); }

std::vector<SceneObject*> Scene::Instantiate() const {
  std::vector<const ObjectDescription*> list;
  for (const auto& d : objects_) list.push_back(&d);
  try {
    std::vector<SceneObject*> roots;
    // One call for the whole scene, so references can cross from one root to another, and a
    // failure while building one object removes all of them.
    HierarchyBuilder::Instantiate(list, nullptr, source_, [&roots](SceneObject* r) { roots.push_back(r); });
    return roots;
  } catch (const SceneFormatError& e) {
    if (text_) throw Located(e, *text_);
    throw;
  }
}

}  // namespace corvid
