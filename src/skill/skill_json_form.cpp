/*
 * Builds a write plan for each registered type derived from SkillCfgBase and uses the plans to
 * write records as JSON and to copy their fields. A plan holds one Entry per serialised instance
 * field that the type itself declares, so a whole record is covered by walking its base chain and
 * moving the object pointer at each step. WritePart picks the plan of one part, WriteEntry encodes
 * one field by its Codec, and nested records go back through their own Serialize. Plans are built
 * on first use and then shared; only the cached offset in an Entry changes afterwards.
 */
#include "skill/skill_json_form.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/math/math.h"
#include "skill/skill_display_config.h"
#include "skill/skill_json.h"

namespace corvid::Skill {

using J = JsonStreamWork;

// Each builder sets one property and leaves the others at their defaults. BuildPlan takes a single
// JsonForm per field, and nothing here merges two of them.
std::shared_ptr<const FieldAttribute> JsonKey(std::string key) {
  auto f = std::make_shared<JsonForm>();
  f->key = std::move(key);
  return f;
}
std::shared_ptr<const FieldAttribute> JsonOnlyIf(std::string flag) {
  auto f = std::make_shared<JsonForm>();
  f->onlyIf = std::move(flag);
  return f;
}
std::shared_ptr<const FieldAttribute> JsonMissing(JsonForm::Missing missing) {
  auto f = std::make_shared<JsonForm>();
  f->missing = missing;
  return f;
}
// BuildPlan leaves such a field out of the plan altogether, so copying does not see it either.
std::shared_ptr<const FieldAttribute> NotSerialised() {
  auto f = std::make_shared<JsonForm>();
  f->serialised = false;
  f->copied = false;
  return f;
}
std::shared_ptr<const FieldAttribute> NotCopied() {
  auto f = std::make_shared<JsonForm>();
  f->copied = false;
  return f;
}

namespace {

enum class Codec : uint8_t {
  Bool, Int, Float, Enum, String, Vector2, Vector3, Vector4, IntList, NullableIntList, FloatList, Curve, Record,
  RecordList,
};

// The atomic member makes an Entry neither copyable nor movable, which is why plans are deques
// filled in place.
struct Entry {
  // Where the field sits in its part, learnt from the first record written
  // (fields of a part are plain members at a fixed offset); -1 until then.
  const void* Address(const void* part) const {
    // Relaxed order is enough: every thread computes the same offset, and no other data is
    // published through it.
    ptrdiff_t at = offset.load(std::memory_order_relaxed);
    if (at < 0) {
      // A part at address 1000 with its field at 1024 stores 24, so a later record at 5000 is read
      // at 5024.
      at = static_cast<const char*>(field->Address(part)) - static_cast<const char*>(part);
      offset.store(at, std::memory_order_relaxed);
    }
    return static_cast<const char*>(part) + at;
  }

  const FieldInfo* field;
  std::string key;
  Codec codec;
  JsonForm::Missing missing;
  const FieldInfo* onlyIf;  // a bool of the same part
  bool copied;
  mutable std::atomic<ptrdiff_t> offset{-1};
};

struct Plans {
  std::vector<std::deque<Entry>> byId;  // indexed by TypeInfo::Id
};

// Types are matched exactly, apart from enums, record pointers and lists of them. The exception
// leaves AllPlans, so one unsupported field in any record type stops the plans from being built
// for all of them.
Codec CodecOf(const TypeInfo* t) {
  if (t == TypeOf<bool>()) return Codec::Bool;
  if (t == TypeOf<int>()) return Codec::Int;
  if (t == TypeOf<float>()) return Codec::Float;
  if (t->Kind() == TypeKind::Enum) return Codec::Enum;
  if (t == TypeOf<NullableString>()) return Codec::String;
  if (t == TypeOf<Vector2>()) return Codec::Vector2;
  if (t == TypeOf<Vector3>()) return Codec::Vector3;
  if (t == TypeOf<Vector4>()) return Codec::Vector4;
  if (t == TypeOf<std::vector<int>>()) return Codec::IntList;
  if (t == TypeOf<std::optional<std::vector<int>>>()) return Codec::NullableIntList;
  if (t == TypeOf<std::vector<float>>()) return Codec::FloatList;
  if (t == TypeOf<std::optional<AnimationCurve>>()) return Codec::Curve;
  if (t->Kind() == TypeKind::Pointer && t->ElementType()->IsSubclassOf(TypeOf<SkillCfgBase>())) return Codec::Record;
  if ((t->Kind() == TypeKind::Array || t->Kind() == TypeKind::List) && t->ElementType()->Kind() == TypeKind::Pointer &&
      t->ElementType()->ElementType()->IsSubclassOf(TypeOf<SkillCfgBase>()))
    return Codec::RecordList;
  throw std::logic_error("no skill JSON encoding for " + t->FullName());
}

std::deque<Entry> BuildPlan(const TypeInfo* part) {
  std::deque<Entry> plan;
  for (const FieldInfo& f : part->Fields()) {
    // An inherited field kept here would be written a second time when the walk reaches the base
    // that declares it.
    if (f.declaring_type != part || f.is_static) continue;
    const JsonForm* form = f.Attribute<JsonForm>();
    if (form && !form->serialised) continue;
    Entry& e = plan.emplace_back();
    // The plan points into the registry's field list, which must therefore stay in place once
    // plans exist.
    e.field = &f;
    e.key = form && !form->key.empty() ? form->key : f.name;
    e.codec = CodecOf(f.type);
    e.missing = form ? form->missing : JsonForm::Missing::New;
    e.onlyIf = nullptr;
    e.copied = !form || form->copied;
    if (form && !form->onlyIf.empty()) {
      // The flag's type is checked here because WritePart later reads its memory as a bool without
      // asking.
      e.onlyIf = part->FindField(form->onlyIf);
      if (!e.onlyIf || e.onlyIf->type != TypeOf<bool>())
        throw std::logic_error(part->FullName() + "." + f.name + ": no bool field " + form->onlyIf);
    }
  }
  return plan;
}

// Every skill record's parts, built once; records are described by then.
const Plans& AllPlans() {
  static const Plans plans = [] {
    // Registration has to come before the query below. A type registered after this has run gets
    // no plan, and PlanOf then answers with the empty one.
    RegisterSkillTypes();
    Plans p;
    for (const TypeInfo* t : TypeRegistry::Instance().TypesDerivedFrom(TypeOf<SkillCfgBase>())) {
      // Ids may arrive in any order: with 5 slots, Id 7 grows the table to 8, and the slots in
      // between stay empty unless their type turns up.
      if (p.byId.size() <= t->Id()) p.byId.resize(t->Id() + 1);
      p.byId[t->Id()] = BuildPlan(t);
    }
    return p;
  }();
  return plans;
}

const std::deque<Entry>& PlanOf(const TypeInfo* part) {
  static const std::deque<Entry> none;
  const Plans& p = AllPlans();
  return part->Id() < p.byId.size() ? p.byId[part->Id()] : none;
}

// The cast from void* is only valid on the address of the SkillCfgBase subobject, so UpcastTo must
// adjust the pointer first.
const SkillCfgBase* AsRecord(const TypeInfo::Pointee& p) {
  return static_cast<const SkillCfgBase*>(p.type->UpcastTo(TypeOf<SkillCfgBase>(), p.object));
}

// Callers must deal with Omit before they get here: with no record, it would end in the last
// branch and write null.
void WriteRecordValue(JsonWriter& w, const TypeInfo* pointerType, const void* at, JsonForm::Missing missing) {
  if (const void* p = pointerType->DeclaredPointee(at)) {
    static_cast<const SkillCfgBase*>(pointerType->ElementType()->UpcastTo(TypeOf<SkillCfgBase>(), p))->Serialize(w);
  } else if (missing == JsonForm::Missing::New) {
    DynamicValue fresh = pointerType->ElementType()->NewOwned();
    static_cast<const SkillCfgBase*>(pointerType->ElementType()->UpcastTo(TypeOf<SkillCfgBase>(), fresh.RecordData()))
        ->Serialize(w);
  } else {
    w.Null();
  }
}

// No check is made; the read is valid only because CodecOf chose the codec from the field's exact
// type.
template <class T>
const T& At(const void* p) {
  return *static_cast<const T*>(p);
}

void WriteEntry(JsonWriter& w, const Entry& e, const void* part) {
  const void* at = e.Address(part);
  switch (e.codec) {
    case Codec::Bool: w.Key(e.key).Bool(At<bool>(at)); return;
    case Codec::Int: w.Key(e.key).Int(At<int>(at)); return;
    case Codec::Float: w.Key(e.key); J::WriteFloat(w, At<float>(at)); return;
    case Codec::Enum: w.Key(e.key).Int(int(e.field->type->GetEnumInteger(at))); return;
    case Codec::String: w.Key(e.key); J::WriteString(w, At<NullableString>(at)); return;
    case Codec::Vector2: w.Key(e.key); J::Vector2ToJson(w, At<Vector2>(at)); return;
    case Codec::Vector3: w.Key(e.key); J::Vector3ToJson(w, At<Vector3>(at)); return;
    case Codec::Vector4: w.Key(e.key); J::Vector4ToJson(w, At<Vector4>(at)); return;
    case Codec::IntList: w.Key(e.key); J::ListToJson<int>(w, &At<std::vector<int>>(at), J::IntElementToJson); return;
    case Codec::NullableIntList: {
      // An absent list is passed as a null pointer, which lets ListToJson tell it from an empty
      // one.
      const auto& list = At<std::optional<std::vector<int>>>(at);
      w.Key(e.key);
      J::ListToJson<int>(w, list ? &*list : nullptr, J::IntElementToJson);
      return;
    }
    case Codec::FloatList:
      w.Key(e.key);
      J::ListToJson<float>(w, &At<std::vector<float>>(at), J::FloatElementToJson);
      return;
    case Codec::Curve: {
      const auto& curve = At<std::optional<AnimationCurve>>(at);
      w.Key(e.key);
      J::CurveToJson(w, curve ? &*curve : nullptr);
      return;
    }
    case Codec::Record:
      // This test has to precede the key, since a key once written needs a value.
      if (e.missing == JsonForm::Missing::Omit && !e.field->type->DeclaredPointee(at)) return;
      w.Key(e.key);
      WriteRecordValue(w, e.field->type, at, e.missing);
      return;
    case Codec::RecordList: {
      const TypeInfo* list = e.field->type;
      const TypeInfo* element = list->ElementType();
      w.Key(e.key).StartArray();
      list->ForEachElement(at, [&](const void* item) {
        // Omit shortens the list: three elements with the middle one missing write two. New and
        // Null keep every position.
        if (!element->DeclaredPointee(item) && e.missing == JsonForm::Missing::Omit) return;
        WriteRecordValue(w, element, item, e.missing);
      });
      w.EndArray();
      return;
    }
  }
}

// Gives the address of the complete object, the starting point that UpcastTo expects for the type
// named by RecordTypeInfo.
const void* MostDerived(const SkillCfgBase& record) { return dynamic_cast<const void*>(&record); }

// `object` is the record's `part` base.
void WritePart(JsonWriter& w, const SkillCfgBase& record, const TypeInfo* part, const void* object) {
  // This key comes from a call, not from a registered field, and precedes the fields of the event
  // base part.
  if (part == TypeOf<SkillEventBase>()) w.Key("CurationType").String(record.CurationType());
  for (const Entry& e : PlanOf(part)) {
    if (e.onlyIf && !At<bool>(e.onlyIf->Address(object))) continue;
    WriteEntry(w, e, object);
  }
}

}  // namespace

void WriteRegisteredPart(JsonWriter& w, const SkillCfgBase& record, const TypeInfo* part) {
  WritePart(w, record, part, record.RecordTypeInfo()->UpcastTo(part, MostDerived(record)));
}

// The type and the object pointer must step together, as offsets are relative to the part. For a
// chain C, B, A with `from` B, C is skipped and B and A are written; with `stop` A, only B is.
void WriteRegisteredKeys(JsonWriter& w, const SkillCfgBase& record, const TypeInfo* from, const TypeInfo* stop) {
  const TypeInfo* t = record.RecordTypeInfo();
  const void* object = MostDerived(record);
  // Up to `from`, then one base step per part.
  while (t && t != from) {
    object = t->UpcastTo(t->Base(), object);
    t = t->Base();
  }
  for (; t && t != stop; t = t->Base()) {
    WritePart(w, record, t, object);
    if (t->Base()) object = t->UpcastTo(t->Base(), object);
  }
}

// Nothing happens unless both records contain `part`. An onlyIf flag is not consulted, so a field
// is copied even when its key would not be written.
void CopyRegisteredFields(const SkillCfgBase& from, SkillCfgBase& to, const TypeInfo* part) {
  if (!from.RecordTypeInfo()->IsSubclassOf(part) || !to.RecordTypeInfo()->IsSubclassOf(part)) return;
  const void* source = from.RecordTypeInfo()->UpcastTo(part, MostDerived(from));
  void* target = const_cast<void*>(to.RecordTypeInfo()->UpcastTo(part, MostDerived(to)));
  for (const Entry& e : PlanOf(part)) {
    if (!e.copied) continue;
    const FieldInfo& f = *e.field;
    if (e.codec == Codec::RecordList) continue;  // lists of records are copied by their owners
    if (e.codec != Codec::Record) {
      f.Set(target, f.Get(source));
      continue;
    }
    // The target gets a record of its own first, then reads this one's.
    void* slot = f.Address(target);
    // A record the target already owns is kept and read into. A new one is made before the source
    // is looked at, so the target ends up with a record even when the source has none.
    if (!f.type->PointeeOf(slot).object) {
      DynamicValue fresh = f.type->ElementType()->NewOwned();
      f.type->Unbox(fresh, slot);
      // The slot is read again because the record is now reached through it; its parent is the
      // target, not the source's owner.
      TypeInfo::Pointee made = f.type->PointeeOf(slot);
      const_cast<SkillCfgBase*>(AsRecord(made))->ParentConfig = &to;
    }
    TypeInfo::Pointee src = f.type->PointeeOf(f.Address(source));
    if (!src.object) continue;
    CopyThroughJson(*AsRecord(src), *const_cast<SkillCfgBase*>(AsRecord(f.type->PointeeOf(slot))));
  }
}

}  // namespace corvid::Skill
