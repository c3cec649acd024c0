#pragma once
// Done commands (oldest at the head of the undo side, at most
// maxCommandCount of them) and undone ones (the most recently undone on top
// of the redo side). The pool owns its commands. Main thread only.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "EditorBase/command.h"

namespace corvid::Base {

class CommandPool {
 public:
  // A pool without a count keeps one command.
  CommandPool() : CommandPool(1) {}
  explicit CommandPool(int maxCommandCount) : maxCommandCount(maxCommandCount) {}

  // Empties the redo side, drops the oldest done command when the undo side
  // is full, and appends the command.
  void Register(std::unique_ptr<Command> command);
  void Undo();
  void Redo();
  std::string GetNextUndoCommandInfo() const;  // "no command" when empty
  std::string GetNextRedoCommandInfo() const;
  void Clear();
  std::string ToString() const;

  int TotalCommandCount() const { return int(toUndoDeque.size()); }
  int ToUndoCommandCount() const { return int(toUndoDeque.size()); }
  int ToRedoCommandCount() const { return int(toRedoStack.size()); }

  std::deque<std::unique_ptr<Command>> toUndoDeque;
  std::vector<std::unique_ptr<Command>> toRedoStack;  // top at the back
  int maxCommandCount;
};

}  // namespace corvid::Base
