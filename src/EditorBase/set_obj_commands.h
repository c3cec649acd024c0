#pragma once
// Commands that set a record's field or property by name through the
// reflection registry, then tell the field's element attribute (when given)
// that the value changed. The target is a record value, usually a
// DynamicValue::Reference to a record that lives in a display. Main thread only.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "EditorBase/command.h"
#include "EditorBase/element_attribute.h"
#include "EditorBase/undo_manager.h"
#include "platform/data/dynamic_value.h"

namespace corvid::Base {

class SetObjFieldCommand : public Command {
 public:
  SetObjFieldCommand(DynamicValue obj, std::string fieldName, DynamicValue oldValue, DynamicValue newValue)
      : refObj(std::move(obj)), fieldName(std::move(fieldName)), excuteValue(std::move(newValue)),
        undoValue(std::move(oldValue)) {}
  void Excute() override { Apply(excuteValue, undoValue); }
  void Undo() override { Apply(undoValue, excuteValue); }
  std::string ToString() const override;

  // Sets the field and records the change; nothing for a missing manager or
  // when newValue is the very object that the field holds.
  static void RecordCommand(UndoManager* manager, DynamicValue obj, std::string _fieldName, DynamicValue newValue,
                            const ElementAttribute* attribute = nullptr, DynamicValue callbackObject = {},
                            DynamicValue _CallbackParams = {});

  // A field of any visibility (public ones first); none for a missing object
  // or field.
  static DynamicValue GetField(const DynamicValue& obj, std::string_view fieldName);
  // Nothing for a missing object or field; CastError for a value of another
  // type. A field that owned a record hands it back, owned by the result.
  static DynamicValue SetField(const DynamicValue& obj, std::string_view fieldName, const DynamicValue& newValue);

  DynamicValue refObj;
  std::string fieldName;
  DynamicValue excuteValue;
  DynamicValue undoValue;
  const ElementAttribute* attribute = nullptr;  // not owned; attributes live in the registry
  DynamicValue callbackObject;
  DynamicValue _CallbackParams;

 private:
  void Apply(const DynamicValue& value, DynamicValue& other);
};

class SetObjPropertyCommand : public Command {
 public:
  SetObjPropertyCommand(DynamicValue obj, std::string propertyName, DynamicValue oldValue, DynamicValue newValue)
      : refObj(std::move(obj)), propertyName(std::move(propertyName)), excuteValue(std::move(newValue)),
        undoValue(std::move(oldValue)) {}
  void Excute() override { Apply(excuteValue); }
  void Undo() override { Apply(undoValue); }
  std::string ToString() const override;

  static void RecordCommand(UndoManager* manager, DynamicValue obj, std::string _propertyName, DynamicValue newValue,
                            const ElementAttribute* attribute = nullptr, DynamicValue callbackObject = {},
                            DynamicValue _CallbackParams = {});

  // A public property; none (or nothing) for a missing object or property.
  static DynamicValue GetProperty(const DynamicValue& obj, std::string_view propertyName);
  static void SetProperty(const DynamicValue& obj, std::string_view propertyName, const DynamicValue& newValue);

  DynamicValue refObj;
  std::string propertyName;
  DynamicValue excuteValue;
  DynamicValue undoValue;
  const ElementAttribute* attribute = nullptr;
  DynamicValue callbackObject;
  DynamicValue _CallbackParams;

 private:
  void Apply(const DynamicValue& value);
};

}  // namespace corvid::Base
