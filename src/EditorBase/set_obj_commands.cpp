/*
 * Changes a record's field or property by name and keeps the change for undo. RecordCommand reads
 * the current value, then the shared Record template builds the command, runs it and passes it to
 * the UndoManager. Excute and Undo both go through Apply, which writes one of the two stored
 * values and then informs the attribute. Where a field owns its record through a pointer, the
 * replaced record moves into the command until it is put back.
 */
#include "EditorBase/set_obj_commands.h"

namespace corvid::Base {

namespace {

// How string.Format shows a value: none as nothing.
std::string Text(const DynamicValue& v) { return v.IsNone() ? std::string() : v.ToString(); }

const FieldInfo* FindAnyField(const TypeInfo* type, std::string_view name) {
  if (!type) return nullptr;
  const FieldInfo* found = type->FindField(name);
  // The lookup may hit a private field while a public one shares its name, so the fields are
  // scanned for a public match before the private one is accepted.
  if (!found || found->is_public) return found;
  for (const FieldInfo& f : type->Fields())
    if (f.is_public && f.name == name) return &f;
  return found;
}

const PropertyInfo* FindPublicProperty(const TypeInfo* type, std::string_view name) {
  const PropertyInfo* p = type ? type->FindProperty(name) : nullptr;
  return p && p->is_public ? p : nullptr;
}

void Notify(const ElementAttribute* attribute, const DynamicValue& callbackObject, const DynamicValue& refObj,
            const DynamicValue& value, const DynamicValue& params) {
  // Undo passes through here too; value is then the one just restored.
  if (attribute) attribute->InvokeValueChange(callbackObject, {refObj, value, params});
}

// Both commands record alike: nothing when the new value is the very object
// already held; otherwise the command is carried out, then kept.
template <class SetCommand>
void Record(UndoManager& manager, DynamicValue obj, std::string name, DynamicValue current, DynamicValue newValue,
            const ElementAttribute* attribute, DynamicValue callbackObject, DynamicValue params) {
  if (newValue.IsSameObject(current)) return;
  auto cmd = std::make_unique<SetCommand>(std::move(obj), std::move(name), std::move(current), std::move(newValue));
  // These must be set before Excute, since Apply reads them to tell the attribute about this first
  // change.
  cmd->attribute = attribute;
  cmd->callbackObject = std::move(callbackObject);
  cmd->_CallbackParams = std::move(params);
  // Runs before recording, so a value that throws CastError leaves no command in the manager.
  cmd->Excute();
  manager.OnRecordCmd(std::move(cmd));
}

}  // namespace

DynamicValue SetObjFieldCommand::GetField(const DynamicValue& obj, std::string_view name) {
  const FieldInfo* f = FindAnyField(obj.RecordType(), name);
  if (!f) return {};
  return f->Get(f->is_static ? nullptr : obj.RecordData());
}

DynamicValue SetObjFieldCommand::SetField(const DynamicValue& obj, std::string_view name, const DynamicValue& value) {
  const FieldInfo* f = FindAnyField(obj.RecordType(), name);
  if (!f) return {};
  // A static field belongs to no record, so its address is asked for with null.
  void* address = f->Address(f->is_static ? nullptr : const_cast<DynamicValue&>(obj).RecordData());
  if (f->type->Kind() != TypeKind::Pointer) {
    f->type->Unbox(value, address);
    return {};
  }
  // Without this check the record would be taken out of the field as old while value still refers
  // to it.
  if (value.IsRecord() && value.RecordData() == f->type->PointeeOf(address).object) return {};
  // The replaced record must outlive the change: an undo brings it back.
  DynamicValue old = f->type->TakePointee(address);
  try {
    f->type->Unbox(value, address);
  } catch (...) {
    // TakePointee has already taken the old record out, so it goes back before the error passes
    // on; otherwise a failed set would lose it.
    f->type->Unbox(old, address);
    throw;
  }
  return old;
}

void SetObjFieldCommand::Apply(const DynamicValue& value, DynamicValue& other) {
  if (refObj.IsNone()) return;
  DynamicValue old = SetField(refObj, fieldName, value);
  // On Excute, other is undoValue; on Undo it is excuteValue. When an owning field changes from
  // record A to B, Excute leaves undoValue owning A, and Undo puts A back and leaves excuteValue
  // owning B. If the field handed nothing back, other keeps its earlier value.
  if (old.OwnsObject()) other = std::move(old);
  Notify(attribute, callbackObject, refObj, value, _CallbackParams);
}

std::string SetObjFieldCommand::ToString() const {
  return "Set refObj(" + Text(refObj) + ") Field(" + fieldName + ") Command | excuteValue == " + Text(excuteValue) +
         " | undoValue = " + Text(undoValue);
}

void SetObjFieldCommand::RecordCommand(UndoManager* manager, DynamicValue obj, std::string name, DynamicValue newValue,
                                       const ElementAttribute* attribute, DynamicValue callbackObject,
                                       DynamicValue params) {
  if (!manager) return;
  // Read in its own statement because obj and name are moved from in the call below.
  DynamicValue current = GetField(obj, name);
  Record<SetObjFieldCommand>(*manager, std::move(obj), std::move(name), std::move(current), std::move(newValue),
                             attribute, std::move(callbackObject), std::move(params));
}

DynamicValue SetObjPropertyCommand::GetProperty(const DynamicValue& obj, std::string_view name) {
  const PropertyInfo* p = FindPublicProperty(obj.RecordType(), name);
  // Unlike GetField, this does not fall back to a private member, and a property without a getter
  // reads as none.
  return p && p->get ? p->get(obj.RecordData()) : DynamicValue();
}

void SetObjPropertyCommand::SetProperty(const DynamicValue& obj, std::string_view name, const DynamicValue& value) {
  const PropertyInfo* p = FindPublicProperty(obj.RecordType(), name);
  if (p && p->set) p->set(const_cast<DynamicValue&>(obj).RecordData(), value);
}

// Property values need no hand-over: SetProperty returns nothing, so both stored values stay as
// they are and can be applied repeatedly.
void SetObjPropertyCommand::Apply(const DynamicValue& value) {
  if (refObj.IsNone()) return;
  SetProperty(refObj, propertyName, value);
  Notify(attribute, callbackObject, refObj, value, _CallbackParams);
}

std::string SetObjPropertyCommand::ToString() const {
  return "Set refObj(" + Text(refObj) + ") Property(" + propertyName + ") Command | excuteValue == " +
         Text(excuteValue) + " | undoValue = " + Text(undoValue);
}

void SetObjPropertyCommand::RecordCommand(UndoManager* manager, DynamicValue obj, std::string name,
                                          DynamicValue newValue, const ElementAttribute* attribute,
                                          DynamicValue callbackObject, DynamicValue params) {
  if (!manager) return;
  DynamicValue current = GetProperty(obj, name);
  Record<SetObjPropertyCommand>(*manager, std::move(obj), std::move(name), std::move(current), std::move(newValue),
                                attribute, std::move(callbackObject), std::move(params));
}

}  // namespace corvid::Base
