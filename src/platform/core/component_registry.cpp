/*
 * Maps type names to component factories and field setters, and reports scene errors with their
 * source and JSON path. Registrars of built-in types are collected first and run when the registry
 * is first used; later ones run at once. Setting a field goes from the component's dynamic type to
 * its registered name, then to that name's entry and its setter. References to other objects
 * cannot be resolved during that step, so setters queue them in the FieldContext.
 */
#include "platform/core/component_registry.h"

#include <cmath>
#include <vector>

namespace corvid {

namespace {
std::string FormatSceneError(const std::string& source, const std::string& where, const std::string& message,
                             int line, int column) {
  std::string text = source.empty() ? std::string("<scene>") : source;
  if (line > 0) {
    // Appended piece by piece: GCC 12 takes ":" + a temporary string for an
    // overlapping copy of 2^63 bytes (a false -Wrestrict).
    text += ':';
    text += std::to_string(line);
    text += ':';
    text += std::to_string(column);
  }
  if (!where.empty()) text += ": " + where;
  return text + ": " + message;
}
}  // namespace

// The base is built first and copies from the parameters, so moving them into the members
// afterwards is in order.
SceneFormatError::SceneFormatError(std::string source_name, std::string path, std::string what_is_wrong, int at_line,
                                   int at_column)
    : Error(FormatSceneError(source_name, path, what_is_wrong, at_line, at_column), {source_name, at_line, at_column}),
      source(std::move(source_name)),
      where(std::move(path)),
      message(std::move(what_is_wrong)),
      line(at_line),
      column(at_column),
      structured(true) {}

void FieldContext::Fail(std::string_view message) const {
  // No position is passed, so line and column stay 0 and the text names only the source and the
  // JSON path.
  throw SceneFormatError(source, where, std::string(message));
}

void FieldContext::Defer(std::string path, std::function<void(SceneObject*)> apply) {
  deferred.emplace_back(std::move(path), std::move(apply));
  // Grows in step with `deferred`: element i is the JSON path of deferred[i]. It is copied because
  // `where` moves on before the reference is resolved.
  deferred_where.emplace_back(where.data(), where.size());
}

namespace detail {
void ReadFloats(JsonView v, float* out, int n, std::string_view names, FieldContext& ctx) {
  // Spelled out only on error: every copy of a template reads its vectors here.
  auto expected = [n] { return "expected an array of " + std::to_string(n) + " numbers"; };
  if (v.IsArray()) {
    // An array must have exactly n numbers, whereas an object may name only some. With names
    // "xyz", {"y": 2} writes out[1] and leaves x and z as they were.
    if (v.Size() != static_cast<size_t>(n)) ctx.Fail(expected());
    for (int i = 0; i < n; ++i) {
      if (!v[i].IsNumber()) ctx.Fail(expected());
      out[i] = static_cast<float>(v[i].GetDouble());
    }
    return;
  }
  if (v.IsObject()) {
    for (size_t i = 0; i < v.Size(); ++i) {
      std::string_view key = v.MemberName(i);
      // The position of the letter in `names` is the index into `out`. The size test comes first
      // because an empty key has no key[0], and a longer one such as "xy" must not pass as "x".
      size_t k = key.size() == 1 ? names.find(key[0]) : std::string_view::npos;
      if (k == std::string_view::npos || !v.MemberValue(i).IsNumber())
        ctx.Fail("unexpected member \"" + std::string(key) + "\"");
      out[k] = static_cast<float>(v.MemberValue(i).GetDouble());
    }
    return;
  }
  ctx.Fail(expected());
}
}  // namespace detail

namespace {
struct BuiltIns {
  std::vector<void (*)(ComponentRegistry&)> registrars;
  ComponentRegistry* registry = nullptr;  // once Instance() has made it
};
// A function-local static, so AddBuiltIns can be called from static initialisers in other files
// whatever their order.
BuiltIns& TheBuiltIns() {
  static BuiltIns built_ins;
  return built_ins;
}
}  // namespace

ComponentRegistry& ComponentRegistry::Instance() {
  static ComponentRegistry& registry = [] () -> ComponentRegistry& {
    static ComponentRegistry r;
    // A registrar must use the reference it is given: calling Instance() from one would re-enter
    // this initialisation, which is undefined behaviour.
    for (auto registrar : TheBuiltIns().registrars) registrar(r);
    // Set after the loop; from here on AddBuiltIns runs a new registrar itself, as the loop will
    // not run again.
    TheBuiltIns().registry = &r;
    return r;
  }();
  return registry;
}

void ComponentRegistry::AddBuiltIns(void (*registrar)(ComponentRegistry& registry)) {
  BuiltIns& b = TheBuiltIns();
  b.registrars.push_back(registrar);
  if (b.registry) registrar(*b.registry);
}

ComponentRegistry::Entry& ComponentRegistry::Add(std::string name, std::type_index type,
                                                 std::function<std::unique_ptr<Component>()> factory) {
  // Finds the existing entry when the name is known, so its fields and the setter pointers handed
  // out for them survive.
  Entry& e = entries_[name];
  e.name = name;
  e.factory = std::move(factory);
  // Moved last, as the lines above still need the name. A type registered as "A" and then "B" can
  // be created by both names, but NameOf reports "B", and SetField looks only in the fields of
  // "B".
  names_[type] = std::move(name);
  return e;
}

const ComponentRegistry::Entry* ComponentRegistry::Find(std::string_view name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

bool ComponentRegistry::Has(std::string_view name) const { return Find(name) != nullptr; }

std::unique_ptr<Component> ComponentRegistry::Create(std::string_view name) const {
  const Entry* e = Find(name);
  return e ? e->factory() : nullptr;
}

Component* ComponentRegistry::Add(SceneObject& object, std::string_view name) const {
  auto c = Create(name);
  if (!c) return nullptr;
  // The object takes ownership; the pointer returned is only for access.
  return object.Attach(std::move(c));
}

std::string_view ComponentRegistry::NameOf(const Component& component) const {
  // Looks up the exact dynamic type: an unregistered subclass of a registered type gives "".
  auto it = names_.find(std::type_index(typeid(component)));
  return it == names_.end() ? std::string_view{} : std::string_view(it->second);
}

std::vector<std::string> ComponentRegistry::Names() const {
  std::vector<std::string> out;
  for (const auto& [name, e] : entries_) out.push_back(name);
  return out;
}

bool ComponentRegistry::HasField(std::string_view type, std::string_view field) const {
  const Entry* e = Find(type);
  return e != nullptr && e->fields.find(field) != e->fields.end();
}

const FieldSetter* ComponentRegistry::FindSetter(std::string_view type, std::string_view field) const {
  const Entry* e = Find(type);
  if (e == nullptr) return nullptr;
  auto it = e->fields.find(field);
  // Map nodes do not move when others are added, so this address stays good as more fields are
  // registered.
  return it == e->fields.end() ? nullptr : &it->second;
}

void ComponentRegistry::SetField(Component& component, std::string_view field, JsonView value,
                                 FieldContext& ctx) const {
  const Entry* e = Find(NameOf(component));
  // Fail throws and does not return, so `e` is not null below.
  if (e == nullptr) ctx.Fail("component type is not registered");
  auto it = e->fields.find(field);
  if (it == e->fields.end()) ctx.Fail("unknown field \"" + std::string(field) + "\" of " + e->name);
  it->second(component, value, ctx);
}

}  // namespace corvid
