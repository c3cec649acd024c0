// The command pool, the manager's two counters, and the commands on skill
// records and lists.
#include <gtest/gtest.h>

#include "EditorBase/list_element_commands.h"
#include "EditorBase/set_obj_commands.h"
#include "EditorBase/set_time_node_command.h"
#include "skill/skill_display_config.h"
#include "skill/skill_event_node.h"

namespace corvid::Base {
namespace {

using namespace corvid::Skill;

// Appends its number to a trace on do and undo.
class TraceCommand : public Command {
 public:
  TraceCommand(std::vector<int>* trace, int id) : trace_(trace), id_(id) {}
  void Excute() override { trace_->push_back(id_); }
  // The sign tells an undo from a do, so one trace shows both which commands ran and in what
  // order.
  void Undo() override { trace_->push_back(-id_); }
  std::string ToString() const override { return "cmd " + std::to_string(id_); }

 private:
  // Borrowed: the vector has to outlive every call to Excute and Undo. The tests declare it before
  // the pool or manager that holds the commands.
  std::vector<int>* trace_;
  int id_;
};

TEST(CommandPoolTest, BoundsAndSides) {
  std::vector<int> trace;
  CommandPool pool(100);
  // Register stores a command without running it; the trace checked at the end has no positive
  // number.
  for (int i = 1; i <= 101; ++i) pool.Register(std::make_unique<TraceCommand>(&trace, i));
  // The pool holds at most 100 commands, so the 101st pushes one out at the front.
  EXPECT_EQ(pool.TotalCommandCount(), 100);
  EXPECT_EQ(pool.toUndoDeque.front()->ToString(), "cmd 2");  // the oldest went
  pool.Undo();
  pool.Undo();
  // The two undone commands, 101 and then 100, move to the redo side. Number 100 was undone last
  // and is therefore the next to redo, with 100 - 2 = 98 left to undo.
  EXPECT_EQ(pool.ToRedoCommandCount(), 2);
  EXPECT_EQ(pool.GetNextRedoCommandInfo(), "cmd 100");
  EXPECT_EQ(pool.ToString(), "this pool has 2 to redo command left and 98 to undo command left");
  // A new command ends the branch that was undone, so the redo side is emptied.
  pool.Register(std::make_unique<TraceCommand>(&trace, 7));
  EXPECT_EQ(pool.ToRedoCommandCount(), 0);
  EXPECT_EQ(pool.GetNextRedoCommandInfo(), "no command");
  pool.Clear();
  // On an empty pool Undo returns without effect, which the unchanged trace confirms.
  pool.Undo();  // nothing to undo
  EXPECT_EQ(pool.GetNextUndoCommandInfo(), "no command");
  EXPECT_EQ(trace, (std::vector<int>{-101, -100}));

  // A pool made without a size keeps a single command: the second one replaces the first.
  CommandPool one;
  one.Register(std::make_unique<TraceCommand>(&trace, 1));
  one.Register(std::make_unique<TraceCommand>(&trace, 2));
  EXPECT_EQ(one.TotalCommandCount(), 1);
  EXPECT_EQ(one.GetNextUndoCommandInfo(), "cmd 2");
}

TEST(UndoManagerTest, TheHostCounterDrivesUndoAndRedo) {
  std::vector<int> trace;
  UndoManager m;
  // Each recorded command raises both counters by one, which keeps them equal until the host
  // changes UndoRecordID.
  for (int i = 1; i <= 7; ++i) m.OnRecordCmd(std::make_unique<TraceCommand>(&trace, i));
  EXPECT_EQ(m.UndoRecordID, 7);
  EXPECT_EQ(m.UndoCheckID, 7);
  std::vector<bool> reported;
  // Called once for each OnUndoRedo below, not once for each command: four undos arrive in two
  // reports and four redos in one.
  m.onUndoRedoPerform = [&](bool isUndo) { reported.push_back(isUndo); };
  // Four undone by hand, so that the check counter stands at 5 with two more to undo.
  m.UndoRecordID = 5;
  // The manager compares the two counters and undoes the difference: 7 - 5 = 2 commands, newest
  // first, so 7 and then 6. UndoCheckID follows to 5.
  m.OnUndoRedo();
  m.UndoRecordID = 3;
  m.OnUndoRedo();
  EXPECT_EQ(trace, (std::vector<int>{-7, -6, -5, -4}));
  EXPECT_EQ(m.UndoCheckID, 3);
  m.UndoRecordID = 7;
  // The record counter is now above the check counter, 7 against 3, so the same call redoes four
  // commands, oldest first.
  m.OnUndoRedo();
  EXPECT_EQ(trace, (std::vector<int>{-7, -6, -5, -4, 4, 5, 6, 7}));
  EXPECT_EQ(reported, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(m.undoCount(), 7);
  // Clears the counter along with the commands; a leftover 7 would ask for redos that no longer
  // exist.
  m.Clear();
  EXPECT_EQ(m.undoCount(), 0);
  EXPECT_EQ(m.UndoRecordID, 0);
}

TEST(SetObjCommandTest, FieldsAndPropertiesOfSkillRecords) {
  RegisterSkillTypes();
  UndoManager m;
  AttackCircleEvent attack;
  attack.SetTime(2);
  DynamicValue obj = DynamicValue::Reference(TypeOf<AttackCircleEvent>(), &attack);

  // RecordCommand applies the value at once and keeps the old one, here the default radius of 2,
  // for the undo.
  SetObjFieldCommand::RecordCommand(&m, obj, "radius", DynamicValue(4.5f));
  EXPECT_EQ(attack.radius, 4.5f);
  EXPECT_EQ(m.commandPool->GetNextUndoCommandInfo(),
            "Set refObj(Skill.AttackCircleEvent) Field(radius) Command | excuteValue == 4.5 | undoValue = 2");
  // Time is reached through the property's accessors and not as a field, hence the separate
  // command.
  SetObjPropertyCommand::RecordCommand(&m, obj, "Time", DynamicValue(0.5f));
  EXPECT_EQ(attack.Time(), 0.5f);
  // The record a field holds is the very object: recording it changes nothing.
  SetObjFieldCommand::RecordCommand(&m, obj, "hitCfg", SetObjFieldCommand::GetField(obj, "hitCfg"));
  // A null manager is accepted and records nothing, so the count below stays at the two real
  // changes.
  SetObjFieldCommand::RecordCommand(nullptr, obj, "radius", DynamicValue(9.0f));
  EXPECT_EQ(m.undoCount(), 2);
  // Undo runs in reverse order: Time goes back to 2 first, then radius to 2.
  m.commandPool->Undo();
  m.commandPool->Undo();
  EXPECT_EQ(attack.radius, 2.0f);
  EXPECT_EQ(attack.Time(), 2.0f);

  // Replacing an owned record keeps the old one alive for the undo.
  HitCfg* original = attack.hitCfg.get();
  // An owned record can be handed to the field, which owns its record; the reference in obj merely
  // points at one.
  DynamicValue fresh = TypeOf<HitCfg>()->NewOwned();
  fresh.SetMember("maxHurtCount", DynamicValue(9));
  SetObjFieldCommand::RecordCommand(&m, obj, "hitCfg", fresh);
  EXPECT_EQ(attack.hitCfg->maxHurtCount, 9);
  m.commandPool->Undo();
  // The address is compared, not the contents: undo must put back the same object, so that
  // pointers to it held elsewhere stay valid.
  EXPECT_EQ(attack.hitCfg.get(), original);
  m.commandPool->Redo();
  EXPECT_EQ(attack.hitCfg->maxHurtCount, 9);

  // Missing members read as none and set nothing.
  EXPECT_TRUE(SetObjFieldCommand::GetField(obj, "nothing").IsNone());
  EXPECT_TRUE(SetObjPropertyCommand::GetProperty(DynamicValue(), "Time").IsNone());
  // Must return quietly; there is no result to check.
  SetObjFieldCommand::SetField(obj, "nothing", DynamicValue(1));
}

TEST(SetObjCommandTest, TheAttributeCallsTheChangeHandler) {
  RegisterSkillTypes();
  UndoManager m;
  AttackCircleEvent attack;
  // Both members get values that differ from what the handler writes, so its effect can be seen.
  attack.center = {1, 2};
  attack.nodeTargetType = NodeTargetType::Owner;
  DynamicValue obj = DynamicValue::Reference(TypeOf<AttackCircleEvent>(), &attack);
  ElementAttribute attribute("Area", UIType::_Enum);
  // The handler is found by name on the type of the edited object and called after a change that
  // is recorded with this attribute.
  attribute.OnValueChangeFunctionName = "OnAreaTypeChange";
  attribute.isObjectValueChangeFunction = true;
  DynamicValue sector = DynamicValue::From(AreaType::Sector);
  // Setting areaType this way also clears center and switches nodeTargetType, although the command
  // itself names neither.
  SetObjFieldCommand::RecordCommand(&m, obj, "areaType", sector, &attribute);
  EXPECT_EQ(attack.areaType, AreaType::Sector);
  EXPECT_EQ(attack.center, Vector2());
  EXPECT_EQ(attack.nodeTargetType, NodeTargetType::FromTargetType);
  // A name the target's type lacks does nothing.
  attribute.OnValueChangeFunctionName = "NoSuchHandler";
  attribute.InvokeValueChange(obj, {obj, sector, DynamicValue()});
}

TEST(ListCommandTest, InsertRemoveMoveAndValues) {
  UndoManager m;
  DynamicValue boxed = DynamicValue::MakeList();
  for (int i : {10, 20, 30}) boxed.Push(DynamicValue(i));
  // The reference works on the list inside boxed, so edits through it show up in boxed.ToString().
  ListRef list(boxed);
  std::vector<std::string> calls;
  // isInsert tells what the undo or redo has just done to the list, not what kind of command was
  // recorded: undoing an insert reports a removal.
  auto callback = [&](ListRef&, int index, const DynamicValue& v, bool isInsert) {
    calls.push_back((isInsert ? "insert " : "remove ") + std::to_string(index) + " " + v.ToString());
  };
  // The caller inserted 15 at 1; undoing removes it and calls back.
  list.Insert(1, DynamicValue(15));
  // For Insert the list must already contain the element, because recording does not insert it
  // again. The count goes from 3 to 4 by hand and back to 3 by the undo.
  ListElementInsertRemoveCommand::RecordCommand(&m, list, 1, CmdType::Insert, callback);
  EXPECT_EQ(m.commandPool->GetNextUndoCommandInfo(), "Insert List Element Command At 1");
  m.commandPool->Undo();
  EXPECT_EQ(list.Count(), 3);
  // A single entry shows that recording itself made no callback.
  EXPECT_EQ(calls, std::vector<std::string>{"remove 1 15"});
  m.commandPool->Redo();
  EXPECT_EQ(list.Get(1).As<int>(), 15);

  // The target is a gap counted before the element is taken out. With four elements, 4 is the gap
  // after the last one, so 10 moves to the end of [10, 15, 20, 30].
  ListElementMoveToCommand::RecordCommand(&m, list, 0, 4, nullptr);  // to the end
  EXPECT_EQ(boxed.ToString(), "[15, 20, 30, 10]");
  m.commandPool->Undo();
  EXPECT_EQ(boxed.ToString(), "[10, 15, 20, 30]");

  // Unlike the insert above, this command makes the change itself while recording.
  ListElementValueCommand::RecordCommand(&m, list, 2, DynamicValue(99));
  EXPECT_EQ(list.Get(2).As<int>(), 99);
  m.commandPool->Undo();
  EXPECT_EQ(list.Get(2).As<int>(), 20);
  // Out of range, a missing list or manager: nothing recorded.
  int before = m.UndoRecordID;
  // With four elements, a value can be set at 0 to 3 only, whereas a move may also target 4. The
  // move below therefore needs 5 to be out of range.
  ListElementValueCommand::RecordCommand(&m, list, 4, DynamicValue(1));
  ListElementMoveToCommand::RecordCommand(&m, list, 0, 5, nullptr);
  ListElementInsertRemoveCommand::RecordCommand(&m, ListRef(), 0, CmdType::Remove, nullptr);
  ListElementInsertRemoveCommand::RecordCommand(nullptr, list, 0, CmdType::Remove, nullptr);
  // The counter is compared because a stray command would raise it even if the list looked the
  // same.
  EXPECT_EQ(m.UndoRecordID, before);
}

TEST(ListCommandTest, ARemovedEventLivesInTheCommand) {
  RegisterSkillTypes();
  UndoManager m;
  LocalSkillDisplayConfig display;
  display.AddEvent(std::make_unique<StiffEvent>());
  display.AddEvent(std::make_unique<PlayFxEvent>())->Name = "fx";
  DynamicValue root = DynamicValue::Reference(TypeOf<LocalSkillDisplayConfig>(), &display);
  // Bound to display.Events through the registered field, so commands on the list change the real
  // vector.
  ListRef events = ListRef::Field(root, "Events");
  ASSERT_EQ(events.Count(), 2);
  // A plain pointer kept to show that undo returns this very event and no copy.
  SkillEventBase* fx = display.Events[1].get();
  // Remove, unlike Insert, takes the element out while recording. Ownership passes from the vector
  // to the command, which keeps the event alive until an undo hands it back.
  ListElementInsertRemoveCommand::RecordCommand(&m, events, 1, CmdType::Remove, nullptr);
  ASSERT_EQ(display.Events.size(), 1u);
  m.commandPool->Undo();
  ASSERT_EQ(display.Events.size(), 2u);
  EXPECT_EQ(display.Events[1].get(), fx);
  m.commandPool->Redo();
  EXPECT_EQ(display.Events.size(), 1u);
  m.Clear();  // the command owned the event: cleared with it
}

TEST(SetTimeNodeCommandTest, ADragIsOneCommand) {
  UndoManager m;
  PlayFxEvent fx;
  fx.SetTime(1);
  fx.Duration = 1;
  // The node is tied to fx, so moving the node changes the event's times.
  auto node = SkillEventBase::CreateBindTimeLineNode(&fx);
  // A mouse up with no mouse down before it has no old times to store and is ignored.
  SetTimeNodeCommand::OnRecordCommandMouseUp(&m, node.get());  // no drag started
  EXPECT_EQ(m.undoCount(), 0);
  // Remembers the times before the drag, 1 to 2. Moves made before the mouse up are folded into
  // one command.
  SetTimeNodeCommand::OnRecordCommandMouseDown(node.get());
  // The argument is a distance, not a position: 1 + 2 = 3 for the start and 2 + 2 = 4 for the end.
  node->SetMoveTime(2);
  SetTimeNodeCommand::OnRecordCommandMouseUp(&m, node.get());
  EXPECT_EQ(m.commandPool->GetNextUndoCommandInfo(), "SetTimeNodeCommand oldTimeData(1->2) newTimeData(3->4)");
  m.commandPool->Undo();
  EXPECT_EQ(fx.Time(), 1.0f);
  // The end is the start plus the duration, 1 + 1, so undoing the drag has restored both.
  EXPECT_EQ(fx.EndTime(), 2.0f);
  m.commandPool->Redo();
  EXPECT_EQ(fx.Time(), 3.0f);
  // The pending drag is kept by the class and not by a manager, so it is dropped here before the
  // next test.
  SetTimeNodeCommand::ClearPending();
}

}  // namespace
}  // namespace corvid::Base
