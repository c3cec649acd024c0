#pragma once
// Ties a command pool to a host's undo stack through two counters. Every
// recorded command raises UndoRecordID (and UndoCheckID with it) and goes
// into the pool; the host saves UndoRecordID with each step of its own
// stack, restores it when the user undoes or redoes there, and then calls
// OnUndoRedo, which undoes or redoes as many commands as the counter moved.
// Main thread only.
#include <functional>
#include <memory>

#include "EditorBase/command_pool.h"

namespace corvid::Base {

class UndoManager {
 public:
  UndoManager() = default;
  UndoManager(const UndoManager&) = delete;
  UndoManager& operator=(const UndoManager&) = delete;
  ~UndoManager() { Clear(); }

  // Moves the counters and keeps the command (a working editor's pool).
  void OnRecordCmd(std::unique_ptr<Command> cmd);
  void OnUndoRedo();
  int undoCount() const { return commandPool ? commandPool->TotalCommandCount() : 0; }
  // Empties the pool and sets both counters to 0.
  void Clear();

  std::unique_ptr<CommandPool> commandPool = std::make_unique<CommandPool>(100);
  int UndoCheckID = 0;
  int UndoRecordID = 0;
  std::function<void(bool isUndo)> onUndoRedoPerform;
};

}  // namespace corvid::Base
