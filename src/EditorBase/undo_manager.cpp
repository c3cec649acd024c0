/*
 * Keeps the pool in step with two counters: recording raises both, and OnUndoRedo runs as many
 * commands as UndoRecordID has moved since, so going from 5 to 3 means two undos.
 */
#include "EditorBase/undo_manager.h"

namespace corvid::Base {

void UndoManager::OnRecordCmd(std::unique_ptr<Command> cmd) {
  UndoRecordID = UndoRecordID + 1;
  UndoCheckID = UndoRecordID;
  if (commandPool && cmd) commandPool->Register(std::move(cmd));
}

void UndoManager::OnUndoRedo() {
  const bool isUndo = UndoRecordID < UndoCheckID;
  if (commandPool) {
    if (isUndo) {
      for (int i = UndoCheckID - UndoRecordID; i > 0; --i) commandPool->Undo();
    } else {
      for (int i = UndoRecordID - UndoCheckID; i > 0; --i) commandPool->Redo();
    }
  }
  // The callback runs before the counters are levelled; if they were already equal it gets false.
  if (onUndoRedoPerform) onUndoRedoPerform(isUndo);
  UndoCheckID = UndoRecordID;
}

void UndoManager::Clear() {
  if (commandPool) commandPool->Clear();
  UndoCheckID = 0;
  UndoRecordID = 0;
}

}  // namespace corvid::Base
