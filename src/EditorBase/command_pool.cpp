/*
 * Keeps undo history by moving ownership of each command between two containers, working at the
 * back of both. Register expects a command that has already been done, since it stores it without
 * running it.
 */
#include "EditorBase/command_pool.h"

namespace corvid::Base {

void CommandPool::Register(std::unique_ptr<Command> command) {
  if (!command) return;
  toRedoStack.clear();
  // A pool of no room still keeps the newest command, as one of one would.
  while (!toUndoDeque.empty() && int(toUndoDeque.size()) >= maxCommandCount) toUndoDeque.pop_front();
  toUndoDeque.push_back(std::move(command));
}

void CommandPool::Undo() {
  if (toUndoDeque.empty()) return;
  // Taken off the deque before it runs: if the command's Undo throws, it is destroyed and ends up
  // on neither side.
  std::unique_ptr<Command> command = std::move(toUndoDeque.back());
  toUndoDeque.pop_back();
  command->Undo();
  toRedoStack.push_back(std::move(command));
}

void CommandPool::Redo() {
  if (toRedoStack.empty()) return;
  std::unique_ptr<Command> command = std::move(toRedoStack.back());
  toRedoStack.pop_back();
  command->Excute();
  // Needs no limit check, because Redo only puts back a command that Undo took off this side.
  toUndoDeque.push_back(std::move(command));
}

std::string CommandPool::GetNextUndoCommandInfo() const {
  return toUndoDeque.empty() ? "no command" : toUndoDeque.back()->ToString();
}

std::string CommandPool::GetNextRedoCommandInfo() const {
  return toRedoStack.empty() ? "no command" : toRedoStack.back()->ToString();
}

void CommandPool::Clear() {
  toUndoDeque.clear();
  toRedoStack.clear();
}

std::string CommandPool::ToString() const {
  return "this pool has " + std::to_string(ToRedoCommandCount()) + " to redo command left and " +
         std::to_string(ToUndoCommandCount()) + " to undo command left";
}

}  // namespace corvid::Base
