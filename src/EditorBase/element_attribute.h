#pragma once
// Attributes that editors attach to the fields of editable records (through
// the reflection registry's field attributes): the label and kind of control,
// ranges, a custom colour and the method to call after the value changed; a
// condition that decides whether a field is shown; a reference from a field
// to another object by a dotted path. Main thread only.
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/dynamic_value.h"
#include "platform/math/color.h"
#include "platform/data/reflection.h"

namespace corvid::Base {

enum class UIType : int {
  _Unknown = 0, _Bool = 1, _Int = 2, _IntSlider = 3, _Float = 4, _FloatSlider = 5, _Enum = 6, _String = 7,
  _PrefabPath = 8, _Asset = 9, _Vector2 = 10, _Vector3 = 11, _Vector4 = 12, _Vector2Int = 13, _Vector3Int = 14,
  _Vector2Slider = 15, _Vector3Slider = 16, _Vector4Slider = 17, _Vector2IntSlider = 18, _Vector3IntSlider = 19,
  _Color = 20, _Curve = 21, _Class = 22, _ReferenceAnimator = 23, _ReferenceAnimation = 24,
  _ReferenceTransform = 25, _ReferenceListElement = 26,
};

enum class ElemConditionType : int { Equal = 0, NotEqual = 1, Greater = 2, Less = 3, EGreater = 4, ELess = 5 };

class ElementAttribute : public FieldAttribute {
 public:
  ElementAttribute(std::string name, UIType uiType) : Name(std::move(name)), uiType(uiType) {}

  std::string Name;
  UIType uiType;
  const TypeInfo* subType = nullptr;
  std::vector<float> fMin, fMax;
  std::vector<int> nMin, nMax;
  bool isCustomColor = false;
  std::vector<float> CustomColorData;
  bool isObjectValueChangeFunction = false;
  std::string OnValueChangeFunctionName;  // empty: none

  // Entry i of the colour data, 0 past its end.
  float SafeGetColorData(size_t index) const { return index < CustomColorData.size() ? CustomColorData[index] : 0.0f; }
  Color CustomColor() const { return {SafeGetColorData(0), SafeGetColorData(1), SafeGetColorData(2), SafeGetColorData(3)}; }
  // Calls the named public method on obj (on params[0] when obj is none or
  // the change method belongs to the changed object) with params as its
  // arguments; nothing when there is no name or no such method.
  void InvokeValueChange(const DynamicValue& obj, const std::vector<DynamicValue>& params) const;
};

class ElementReferenceAttribute : public ElementAttribute {
 public:
  using ElementAttribute::ElementAttribute;

  std::vector<std::string> ReferenceFieldNames;  // dotted paths
  // The paths start with a type's full name and go on through its fields.
  bool IsGlobalReference = false;

  // The object at path `index`, from obj (or from the named type's static
  // fields); none for a missing path, member or value on the way.
  DynamicValue GetReferenceFieldObj(const DynamicValue& obj, size_t index) const;
};

class ElementWithArrayAttribute : public ElementAttribute {
 public:
  using ElementAttribute::ElementAttribute;
  std::vector<std::string> ArrayData;
};

class ElemConditionAttribute : public FieldAttribute {
 public:
  std::vector<std::string> checkElementNames;  // dotted paths from the record
  std::vector<DynamicValue> checkValues;
  std::vector<ElemConditionType> conditions;
  bool isFitToShow = false;  // carried

  // Whether every path leads to a comparable value that meets its condition
  // against its check value; false for no object or a missing member.
  bool IsFitCondition(const DynamicValue& obj) const;
};

// A public field, else a public property, of the record that `value` holds;
// none when neither exists (sets `found` false).
DynamicValue ReadMember(const DynamicValue& value, std::string_view name, bool* found);

}  // namespace corvid::Base
