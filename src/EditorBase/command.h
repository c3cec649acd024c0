#pragma once
// An undoable edit: Excute does (or redoes) it, Undo takes it back, ToString
// describes it in one line. Commands live in a CommandPool. Main thread only.
#include <string>

namespace corvid::Base {

class Command {
 public:
  virtual ~Command() = default;
  virtual void Excute() = 0;
  virtual void Undo() = 0;
  virtual std::string ToString() const { return "This is a command without info"; }
};

}  // namespace corvid::Base
