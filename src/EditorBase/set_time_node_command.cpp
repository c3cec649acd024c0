/*
 * Turns a drag of a timeline node into one undoable command. Mouse-down stores the node's times in
 * a pending command, kept in cmdTemps under the node's address; mouse-up takes that command out,
 * adds the final times and records it. Neither calls Excute, since the node already has its new
 * times.
 */
#include "EditorBase/set_time_node_command.h"

#include <charconv>

namespace corvid::Base {

std::unique_ptr<std::unordered_map<Skill::TimeLineNode*, std::unique_ptr<SetTimeNodeCommand>>>
    SetTimeNodeCommand::cmdTemps;

namespace {
std::string Number(float v) {
  char buf[32];
  // to_chars writes the shortest digits that read back as the same float, so 0.1f shows as 0.1.
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}
}  // namespace

void SetTimeNodeCommand::Apply(const TimeData& t) {
  if (!trackNode) return;
  trackNode->SetTime(t.begin);
  trackNode->SetEndTime(t.end);
}

std::string SetTimeNodeCommand::ToString() const {
  return "SetTimeNodeCommand oldTimeData(" + Number(oldTimeData.begin) + "->" + Number(oldTimeData.end) +
         ") newTimeData(" + Number(newTimeData.begin) + "->" + Number(newTimeData.end) + ")";
}

void SetTimeNodeCommand::OnRecordCommandMouseDown(Skill::TimeLineNode* node) {
  if (!node) return;
  if (!cmdTemps) cmdTemps = std::make_unique<std::unordered_map<Skill::TimeLineNode*, std::unique_ptr<SetTimeNodeCommand>>>();
  auto& cmd = (*cmdTemps)[node];
  // A second press without a release reuses the entry, and its old times are overwritten.
  if (!cmd) cmd = std::make_unique<SetTimeNodeCommand>();
  cmd->trackNode = node;
  cmd->oldTimeData = {node->Time(), node->EndTime()};
}

void SetTimeNodeCommand::OnRecordCommandMouseUp(UndoManager* manager, Skill::TimeLineNode* node) {
  if (!cmdTemps || !node) return;
  auto it = cmdTemps->find(node);
  if (it == cmdTemps->end() || !it->second || it->second->trackNode != node) return;
  // Checked before the entry is touched, so without a manager the command stays pending.
  if (!manager) return;
  std::unique_ptr<SetTimeNodeCommand> cmd = std::move(it->second);
  cmdTemps->erase(it);
  cmd->newTimeData = {node->Time(), node->EndTime()};
  manager->OnRecordCmd(std::move(cmd));
}

}  // namespace corvid::Base
