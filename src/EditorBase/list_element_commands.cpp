/*
 * Implements edits of list elements that can be undone and redone. The static RecordCommand
 * functions check their arguments, build a command holding the list, the indices and the values
 * needed to reverse it, and hand it to the manager. Value and move commands run once before being
 * handed over, while an insertion is only recorded. Later runs check the indices again, because
 * the list may have changed length in between.
 */
#include "EditorBase/list_element_commands.h"

#include <algorithm>

namespace corvid::Base {

void ListElementValueCommand::Apply(const DynamicValue& value) {
  if (!refList || refIndex < 0 || refIndex >= refList.Count()) return;
  refList.Set(refIndex, value);
}

void ListElementValueCommand::RecordCommand(UndoManager* manager, ListRef l, int refIndex, DynamicValue newValue) {
  if (!manager || !l || refIndex < 0 || refIndex >= l.Count()) return;
  // Read before the command runs, as this becomes the value that Undo puts back.
  DynamicValue current = l.Get(refIndex);
  if (newValue.IsSameObject(current)) return;
  auto cmd = std::make_unique<ListElementValueCommand>(std::move(l), refIndex, std::move(newValue), std::move(current));
  cmd->Excute();
  manager->OnRecordCmd(std::move(cmd));
}

std::string ListElementInsertRemoveCommand::ToString() const {
  const char* name = m_CmdType == CmdType::Insert ? "Insert" : m_CmdType == CmdType::Remove ? "Remove" : nullptr;
  return std::string(name ? name : std::to_string(int(m_CmdType)).c_str()) + " List Element Command At " +
         std::to_string(refIndex);
}

// Excute and Undo both end here with opposite flags, so undoing a removal is an insertion. An
// index equal to the count passes the first check: in a list of three, index 3 appends on
// insertion, but a removal there returns before the callback.
void ListElementInsertRemoveCommand::Step(bool insert) {
  if (m_CmdType != CmdType::Insert && m_CmdType != CmdType::Remove) return;
  if (!refList || refIndex < 0 || refIndex > refList.Count()) return;
  if (insert) {
    refList.Insert(refIndex, refValue);
  } else {
    if (refIndex >= refList.Count()) return;
    // Keeps the element just taken out, so the next insertion puts back that one and not the value
    // captured at recording.
    refValue = refList.Take(refIndex);
  }
  if (OnInsertRemoveCallback) OnInsertRemoveCallback(refList, refIndex, refValue, insert);
}

void ListElementInsertRemoveCommand::RecordCommand(UndoManager* manager, ListRef l, int refIndex, CmdType cmdType,
                                                   OnInsertRemoveCallbackFunc onInsertRemoveCallback) {
  if (!manager || !l || refIndex < 0 || refIndex >= l.Count()) return;
  auto cmd = std::make_unique<ListElementInsertRemoveCommand>(l, refIndex, cmdType, l.Get(refIndex),
                                                              std::move(onInsertRemoveCallback));
  if (cmdType == CmdType::Remove) {
    // Taken out here, without the callback: the caller asked for the removal.
    cmd->refValue = cmd->refList.Take(refIndex);
  }
  manager->OnRecordCmd(std::move(cmd));
}

// The target index applies to the list after the element has been taken out. With [A, B, C],
// moving 0 to 1 gives [B, A, C]; moving 0 to 3 leaves two elements, so placed_ becomes 2 and the
// result is [B, C, A].
void ListElementMoveToCommand::Excute() {
  if (!refList) return;
  const int count = refList.Count();
  if (originIndex < 0 || originIndex >= count || moveToIndex < 0 || moveToIndex > count) return;
  DynamicValue value = refList.Take(originIndex);
  // Past the end once the element is out: it goes last.
  placed_ = std::min(moveToIndex, refList.Count());
  refList.Insert(placed_, value);
  if (OnMoveToCallback) OnMoveToCallback(refList, originIndex, moveToIndex, value);
}

void ListElementMoveToCommand::Undo() {
  if (!refList) return;
  const int count = refList.Count();
  if (originIndex < 0 || originIndex >= count || moveToIndex < 0 || moveToIndex > count) return;
  // placed_ is still -1 if Excute never moved anything; the position is then worked out from
  // moveToIndex, capped at the last element.
  const int from = placed_ >= 0 ? placed_ : std::min(moveToIndex, count - 1);
  DynamicValue value = refList.Take(from);
  refList.Insert(std::min(originIndex, refList.Count()), value);
  // Reports the move with its indices swapped, giving the requested moveToIndex even when the
  // element was placed before it.
  if (OnMoveToCallback) OnMoveToCallback(refList, moveToIndex, originIndex, value);
}

void ListElementMoveToCommand::RecordCommand(UndoManager* manager, ListRef l, int originIndex, int moveToIndex,
                                             OnMoveToCallbackFunc onMoveToCallback) {
  if (!manager || !l) return;
  const int count = l.Count();
  if (originIndex < 0 || originIndex >= count || moveToIndex < 0 || moveToIndex > count) return;
  auto cmd = std::make_unique<ListElementMoveToCommand>(std::move(l), originIndex, moveToIndex,
                                                        std::move(onMoveToCallback));
  // Runs before recording, which also sets the placed_ that Undo relies on.
  cmd->Excute();
  manager->OnRecordCmd(std::move(cmd));
}

}  // namespace corvid::Base
