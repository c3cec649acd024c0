#pragma once
// Commands on list elements: set one, insert or remove one, move one to
// another place. Each acts only when the list exists and its indices are in
// range; the record operations ignore a missing manager or list and indices
// out of range, without a message. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "EditorBase/command.h"
#include "EditorBase/list_ref.h"
#include "EditorBase/undo_manager.h"

namespace corvid::Base {

class ListElementValueCommand : public Command {
 public:
  ListElementValueCommand(ListRef refList, int refIndex, DynamicValue excuteValue, DynamicValue undoValue)
      : refList(std::move(refList)), refIndex(refIndex), excuteValue(std::move(excuteValue)),
        undoValue(std::move(undoValue)) {}
  void Excute() override { Apply(excuteValue); }
  void Undo() override { Apply(undoValue); }
  std::string ToString() const override { return "Set List Element Command"; }

  // Sets l[refIndex] to newValue and records it; nothing when newValue is the
  // very object already there.
  static void RecordCommand(UndoManager* manager, ListRef l, int refIndex, DynamicValue newValue);

  ListRef refList;
  int refIndex;
  DynamicValue excuteValue;
  DynamicValue undoValue;

 private:
  void Apply(const DynamicValue& value);
};

enum class CmdType : int { Insert = 0, Remove = 1 };

using OnInsertRemoveCallbackFunc =
    std::function<void(ListRef& l, int refIndex, const DynamicValue& value, bool isInsert)>;
using OnMoveToCallbackFunc =
    std::function<void(ListRef& l, int orginIndex, int moveToIndex, const DynamicValue& orginValue)>;

class ListElementInsertRemoveCommand : public Command {
 public:
  ListElementInsertRemoveCommand(ListRef refList, int refIndex, CmdType cmdType, DynamicValue refValue,
                                 OnInsertRemoveCallbackFunc callback)
      : refList(std::move(refList)), refIndex(refIndex), m_CmdType(cmdType), refValue(std::move(refValue)),
        OnInsertRemoveCallback(std::move(callback)) {}
  void Excute() override { Step(m_CmdType == CmdType::Insert); }
  void Undo() override { Step(m_CmdType != CmdType::Insert); }
  std::string ToString() const override;

  // An insertion is recorded after the caller inserted the element at
  // refIndex. A removal is carried out by the record operation itself, so
  // that an element the list owns lives on in the command.
  static void RecordCommand(UndoManager* manager, ListRef l, int refIndex, CmdType cmdType,
                            OnInsertRemoveCallbackFunc onInsertRemoveCallback);

  ListRef refList;
  int refIndex;
  CmdType m_CmdType;
  DynamicValue refValue;
  OnInsertRemoveCallbackFunc OnInsertRemoveCallback;

 private:
  void Step(bool insert);
};

class ListElementMoveToCommand : public Command {
 public:
  ListElementMoveToCommand(ListRef refList, int originIndex, int moveToIndex, OnMoveToCallbackFunc callback)
      : refList(std::move(refList)), originIndex(originIndex), moveToIndex(moveToIndex),
        OnMoveToCallback(std::move(callback)) {}
  void Excute() override;
  void Undo() override;
  std::string ToString() const override {
    return "List Element(" + std::to_string(originIndex) + ") move to (" + std::to_string(moveToIndex) + ")";
  }

  // Moves the element and records it.
  static void RecordCommand(UndoManager* manager, ListRef l, int originIndex, int moveToIndex,
                            OnMoveToCallbackFunc onMoveToCallback);

  ListRef refList;
  int originIndex;
  int moveToIndex;
  OnMoveToCallbackFunc OnMoveToCallback;

 private:
  int placed_ = -1;  // where the element went (moveToIndex, or the end when that was past it)
};

}  // namespace corvid::Base
