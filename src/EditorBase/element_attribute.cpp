#include "EditorBase/element_attribute.h"

#include "EditorBase/utilities.h"

namespace corvid::Base {

namespace {

// Splits "a.b.c" into its segments without copying.
template <class F>
bool ForEachSegment(std::string_view path, F&& f) {
  while (true) {
    size_t dot = path.find('.');
    if (!f(path.substr(0, dot))) return false;
    if (dot == std::string_view::npos) return true;
    path.remove_prefix(dot + 1);
  }
}

}  // namespace

DynamicValue ReadMember(const DynamicValue& value, std::string_view name, bool* found) {
  *found = false;
  const TypeInfo* type = value.RecordType();
  if (!type) return {};
  const void* data = value.RecordData();
  if (const FieldInfo* f = type->FindField(name); f && f->is_public) {
    *found = true;
    return f->Get(f->is_static ? nullptr : data);
  }
  if (const PropertyInfo* p = type->FindProperty(name); p && p->is_public && p->get) {
    *found = true;
    return p->get(data);
  }
  return {};
}

void ElementAttribute::InvokeValueChange(const DynamicValue& obj, const std::vector<DynamicValue>& params) const {
  if (OnValueChangeFunctionName.empty()) return;
  DynamicValue target = obj;
  if ((obj.IsNone() || isObjectValueChangeFunction) && !params.empty()) target = params[0];
  const TypeInfo* type = target.RecordType();
  if (!type) return;
  const MethodInfo* method = type->FindMethod(OnValueChangeFunctionName);
  if (!method) return;
  method->invoke(target.RecordData(), params);
}

DynamicValue ElementReferenceAttribute::GetReferenceFieldObj(const DynamicValue& obj, size_t index) const {
  if (index >= ReferenceFieldNames.size() || ReferenceFieldNames[index].empty()) return {};
  std::string_view path = ReferenceFieldNames[index];
  DynamicValue current = obj;
  if (!IsGlobalReference) {
    bool ok = ForEachSegment(path, [&](std::string_view segment) {
      const TypeInfo* type = current.RecordType();
      const FieldInfo* f = type ? type->FindField(segment) : nullptr;
      if (!f || !f->is_public) return false;
      current = f->Get(f->is_static ? nullptr : current.RecordData());
      return !current.IsNone();
    });
    return ok ? current : DynamicValue();
  }
  // A global path: the shortest leading part that names a type, then fields
  // of any visibility, static or not, each read from the value reached.
  const TypeInfo* type = nullptr;
  std::string name;
  current = {};
  bool ok = ForEachSegment(path, [&](std::string_view segment) {
    if (!type) {
      if (!name.empty()) name += '.';
      name += segment;
      type = Utilities::GetType(name);
      return true;
    }
    const FieldInfo* f = type->FindField(segment);
    if (!f) return false;
    if (f->is_static) {
      current = f->Get(nullptr);
    } else {
      if (!current.IsRecord()) return false;  // an instance field needs an instance
      current = f->Get(current.RecordData());
    }
    if (!current.IsNone()) {
      if (const TypeInfo* t = current.RecordType()) type = t;
    }
    return true;
  });
  return ok && type ? current : DynamicValue();
}

namespace {

// Walks a path through fields in place (owned and nested records without
// boxing them), boxing only what a property yields and the end value.
struct Cursor {
  const TypeInfo* type = nullptr;  // the record at `data`; none once the walk reached a non-record
  const void* data = nullptr;
  DynamicValue value;  // the boxed value when `type` is none, or the box that holds `data`

  bool Step(std::string_view name) {
    if (!type) {
      if (!value.IsRecord()) return false;
      type = value.RecordType();
      data = value.RecordData();
    }
    if (const FieldInfo* f = type->FindField(name); f && f->is_public) {
      const void* at = f->is_static ? f->Address(static_cast<const void*>(nullptr)) : f->Address(data);
      const TypeInfo* t = f->type;
      if (t->Kind() == TypeKind::Pointer) {
        TypeInfo::Pointee p = t->PointeeOf(at);
        type = p.object ? p.type : nullptr;
        data = p.object;
        value = {};
        return true;
      }
      if (t->Kind() == TypeKind::Record) {
        type = t;
        data = at;
        return true;
      }
      value = t->Box(at);
      type = nullptr;
      return true;
    }
    if (const PropertyInfo* p = type->FindProperty(name); p && p->is_public && p->get) {
      value = p->get(data);
      type = nullptr;
      return true;
    }
    return false;
  }
  DynamicValue End() {
    if (type) return type->Box(data);
    return std::move(value);
  }
};

}  // namespace

bool ElemConditionAttribute::IsFitCondition(const DynamicValue& obj) const {
  if (obj.IsNone()) return false;
  for (size_t i = 0; i < checkElementNames.size(); ++i) {
    Cursor cursor;
    cursor.value = obj;
    bool ok = ForEachSegment(checkElementNames[i], [&](std::string_view segment) { return cursor.Step(segment); });
    if (!ok) return false;
    // A record at the end is not comparable (and need not be copied to learn that).
    if (cursor.type) return false;
    DynamicValue current = cursor.End();
    const DynamicValue check = i < checkValues.size() ? checkValues[i] : DynamicValue();
    std::optional<int> order = current.CompareTo(check);
    // Numbers of two kinds compare by value (a float field against an int).
    if (!order && current.IsNumber() && check.IsNumber()) {
      double a = current.ToDouble(), b = check.ToDouble();
      order = a < b ? -1 : (b < a ? 1 : 0);
    }
    if (!order) return false;
    if (i >= conditions.size()) continue;
    const int c = *order;
    switch (conditions[i]) {
      case ElemConditionType::Equal: if (c != 0) return false; break;
      case ElemConditionType::NotEqual: if (c == 0) return false; break;
      case ElemConditionType::Greater: if (c <= 0) return false; break;
      case ElemConditionType::Less: if (c >= 0) return false; break;
      case ElemConditionType::EGreater: if (c < 0) return false; break;
      case ElemConditionType::ELess: if (c > 0) return false; break;
    }
  }
  return true;
}

}  // namespace corvid::Base
