#pragma once
// The undo command for a timeline node's times: the drag's start records
// the old times, its end the new ones. Main thread only.
#include <memory>
#include <string>
#include <unordered_map>

#include "EditorBase/command.h"
#include "EditorBase/undo_manager.h"
#include "skill/time_line_node.h"

namespace corvid::Base {

struct TimeData {
  float begin = 0.0f;
  float end = 0.0f;
};

class SetTimeNodeCommand : public Command {
 public:
  // Node Time, then node EndTime (through the node's setters).
  void Excute() override { Apply(newTimeData); }
  void Undo() override { Apply(oldTimeData); }
  std::string ToString() const override;

  // When a drag starts: the node's pending command, with its current times as the old ones.
  static void OnRecordCommandMouseDown(Skill::TimeLineNode* node);
  // When it ends: the current times become the new ones and the command is
  // recorded (even when nothing moved); nothing without a pending command.
  static void OnRecordCommandMouseUp(UndoManager* manager, Skill::TimeLineNode* node);
  // Drops the pending commands (a node that goes away mid-drag).
  static void ClearPending() { cmdTemps.reset(); }

  TimeData oldTimeData;
  TimeData newTimeData;
  Skill::TimeLineNode* trackNode = nullptr;  // not owned

  static std::unique_ptr<std::unordered_map<Skill::TimeLineNode*, std::unique_ptr<SetTimeNodeCommand>>> cmdTemps;

 private:
  void Apply(const TimeData& t);
};

}  // namespace corvid::Base
