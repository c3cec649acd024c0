#pragma once
// Batch changes to a skill display, each made as an undoable command of the
// editor (what `corvid skill edit` runs): a value at a dotted path such as
// "Events[2].hitCfg.maxHurtCount", an event shifted along the timeline, an
// event copied in after itself or removed; then the last N undone through
// the manager's counters, as a host's undo would. Main thread only.
//
// A change that cannot be made returns "PATH: reason" and changes nothing.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "EditorBase/undo_manager.h"
#include "skill/skill_display_config.h"
#include "skill/time_line_node.h"

namespace corvid::Base {

class SkillBatchEditor {
 public:
  explicit SkillBatchEditor(Skill::SkillDisplayConfig& display);
  ~SkillBatchEditor();

  // `value` is read as the member's type: true/false, a number, a string
  // (null for none where the member may be none), an enum value's name or
  // number, or "x,y[,z[,w]]" for a vector.
  std::string Set(std::string_view path, std::string_view value);
  // Shifts the event (an index, or "Events[i]") by `seconds` keeping its
  // length, as a dragged timeline node moves.
  std::string Move(std::string_view event, std::string_view seconds);
  // A copy of the event, inserted right after it.
  std::string InsertCopy(std::string_view event);
  std::string Remove(std::string_view event);
  // Undoes the last n changes.
  std::string Undo(int n);

  // The commands' descriptions, in the order they were made or undone.
  const std::vector<std::string>& Lines() const { return lines_; }
  UndoManager& Manager() { return manager_; }

 private:
  std::string EventIndex(std::string_view event, int* index) const;
  void Recorded();

  Skill::SkillDisplayConfig& display_;
  UndoManager manager_;
  std::vector<std::string> lines_;
  // The nodes that the time commands move their events through.
  std::vector<std::unique_ptr<Skill::TimeLineNode>> nodes_;
};

}  // namespace corvid::Base
