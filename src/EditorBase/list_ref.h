#pragma once
// The list that a list command edits in place: a reflected C++ sequence
// (its type and address, such as a record's field) or a boxed list value.
// Copies refer to the same list. A missing list reads as empty.
#include <cstddef>
#include <string_view>

#include "platform/data/dynamic_value.h"
#include "platform/data/reflection.h"

namespace corvid::Base {

class ListRef {
 public:
  ListRef() = default;
  ListRef(const TypeInfo* type, void* list);
  explicit ListRef(DynamicValue boxed);
  template <class L>
  static ListRef Of(L& list) {
    return ListRef(TypeOf<L>(), &list);
  }
  // The sequence field `name` of the record that `obj` holds, in place;
  // missing when there is no such field or it is not a sequence.
  static ListRef Field(const DynamicValue& obj, std::string_view name);

  explicit operator bool() const { return list_ || boxed_.IsSequence(); }
  int Count() const;
  // Indices are checked by the callers (std::out_of_range otherwise); a value
  // of the wrong type is a CastError.
  DynamicValue Get(int index) const;
  void Set(int index, const DynamicValue& value);
  void Insert(int index, const DynamicValue& value);
  // Removes the element and hands it over (an owned record stays alive in
  // the value; see TypeInfo::TakeElement).
  DynamicValue Take(int index);

 private:
  const TypeInfo* type_ = nullptr;
  void* list_ = nullptr;
  DynamicValue boxed_;
};

}  // namespace corvid::Base
