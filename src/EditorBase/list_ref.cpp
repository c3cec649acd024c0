/*
 * Gives list edits one interface over two kinds of storage: a reflected sequence reached through
 * its type and address, or a list held in a boxed value. A constructor fills at most one of them,
 * and the operations test list_ first and otherwise work on boxed_. Get, Set, Insert and Take pass
 * their index through Check, against Count, before touching anything, so a missing list refuses
 * each Get, Set and Take.
 */
#include "EditorBase/list_ref.h"

#include <stdexcept>

namespace corvid::Base {

ListRef::ListRef(const TypeInfo* type, void* list) {
  if (type && list && (type->Kind() == TypeKind::Array || type->Kind() == TypeKind::List)) {
    type_ = type;
    list_ = list;
  }
}

ListRef::ListRef(DynamicValue boxed) {
  if (boxed.IsSequence()) boxed_ = std::move(boxed);
}

ListRef ListRef::Field(const DynamicValue& obj, std::string_view name) {
  const TypeInfo* type = obj.RecordType();
  const FieldInfo* f = type ? type->FindField(name) : nullptr;
  // A static field has no place inside the record, so it counts as missing.
  if (!f || f->is_static) return {};
  return ListRef(f->type, f->Address(const_cast<DynamicValue&>(obj).RecordData()));
}

int ListRef::Count() const {
  if (list_) return int(type_->Count(list_));
  return boxed_.IsSequence() ? int(boxed_.Size()) : 0;
}

namespace {
void Check(int index, int limit) {
  if (index < 0 || index >= limit) throw std::out_of_range("list index " + std::to_string(index) + " out of range");
}
}  // namespace

DynamicValue ListRef::Get(int index) const {
  Check(index, Count());
  return list_ ? type_->GetElement(list_, size_t(index)) : boxed_[size_t(index)];
}

void ListRef::Set(int index, const DynamicValue& value) {
  Check(index, Count());
  if (list_) type_->SetElement(list_, size_t(index), value);
  else boxed_.At(size_t(index)) = value;
}

void ListRef::Insert(int index, const DynamicValue& value) {
  // One past the end is allowed, which appends: with 3 elements, index 3 passes and 4 throws.
  Check(index, Count() + 1);
  if (list_) {
    type_->InsertElement(list_, size_t(index), value);
  } else {
    auto& items = boxed_.Items();
    items.insert(items.begin() + index, value);
  }
}

DynamicValue ListRef::Take(int index) {
  Check(index, Count());
  if (list_) return type_->TakeElement(list_, size_t(index));
  auto& items = boxed_.Items();
  // Moved out before the erase, which destroys the slot and shifts the later elements down.
  DynamicValue out = std::move(items[size_t(index)]);
  items.erase(items.begin() + index);
  return out;
}

}  // namespace corvid::Base
