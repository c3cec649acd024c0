/*
 * Turns changes given as text into undoable commands on one skill display. Set splits a dotted
 * path into segments, walks from the display to the last member through reflection, parses the
 * text as that member's type and records a set command; Move, InsertCopy and Remove first resolve
 * an event index. Input is checked before anything is recorded, and the returned string is empty
 * on success or holds the reason for a refusal. Each recording is followed by Recorded, which
 * copies the newest command's description into lines_. Undo describes commands from the same pool,
 * newest first, then moves the manager's counter back.
 */
#include "EditorBase/skill_batch_editor.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "EditorBase/list_element_commands.h"
#include "EditorBase/set_obj_commands.h"
#include "EditorBase/set_time_node_command.h"
#include "platform/math/math.h"
#include "skill/skill_event_node.h"

namespace corvid::Base {

namespace {

// The name is a view into the caller's path text, so a Segment must not outlive it. An index of -1
// means no brackets, which is how Set tells a plain member from a list element.
struct Segment {
  std::string_view name;
  int index = -1;  // "name[i]"
};

// Succeeds only when the whole text is one number: from_chars stops at the first character it
// cannot use, so "12x" leaves end short of the text. A leading plus or space fails as well, and a
// number past 64 bits comes back as an error code.
bool ParseInt(std::string_view text, int64_t* out) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size();
}

bool ParseDouble(std::string_view text, double* out) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  // from_chars also accepts "inf" and "nan"; the finite check keeps them out.
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(*out);
}

// For "Events[2]" open is 6 and the size 9, so the index text is the 9 - 6 - 2 = 1 character after
// the bracket. "Events[]" fails because ParseInt refuses empty text.
bool ParseSegment(std::string_view text, Segment* s) {
  size_t open = text.find('[');
  s->name = text.substr(0, open);
  s->index = -1;
  // Once an empty name is ruled out the text has at least one character, which text.back() below
  // needs.
  if (s->name.empty()) return false;
  if (open == std::string_view::npos) return true;
  if (text.back() != ']') return false;
  int64_t i = 0;
  if (!ParseInt(text.substr(open + 1, text.size() - open - 2), &i) || i < 0 || i > std::numeric_limits<int>::max())
    return false;
  s->index = int(i);
  return true;
}

// The member's type and how the value is read from text.
std::string ParseValue(const TypeInfo* type, std::string_view text, DynamicValue* out) {
  // Only a nullable member reads "null" as none; a plain string member stores those four letters.
  // Any other text is parsed as the wrapped type.
  if (type->Kind() == TypeKind::Nullable) {
    if (text == "null") {
      *out = {};
      return {};
    }
    type = type->ElementType();
  }
  double d = 0;
  int64_t i = 0;
  switch (type->Kind()) {
    case TypeKind::Bool:
      if (text != "true" && text != "false") return "expected true or false, found \"" + std::string(text) + "\"";
      *out = DynamicValue(text == "true");
      return {};
    case TypeKind::Int32:
      if (!ParseInt(text, &i) || i < INT32_MIN || i > INT32_MAX)
        return "expected a 32-bit integer, found \"" + std::string(text) + "\"";
      *out = DynamicValue(int32_t(i));
      return {};
    case TypeKind::Float:
      // The range is checked while the value is still a double: 1e39 is a finite double but lies
      // past the largest float, about 3.4e38.
      if (!ParseDouble(text, &d) || std::fabs(d) > std::numeric_limits<float>::max())
        return "expected a number, found \"" + std::string(text) + "\"";
      *out = DynamicValue(float(d));
      return {};
    case TypeKind::String: *out = DynamicValue(text); return {};
    case TypeKind::Enum: {
      // The name is tried before the number, and either must match a declared entry, so a number
      // that the enum does not list is refused.
      const EnumEntry* e = type->FindEnumEntry(text);
      if (!e && ParseInt(text, &i)) e = type->FindEnumEntry(i);
      if (!e) return "expected a value of " + type->Name() + ", found \"" + std::string(text) + "\"";
      *out = DynamicValue::MakeEnum(type, e->value);
      return {};
    }
    case TypeKind::Record:
      // The vector type's field count says how many numbers are needed. For a Vector3, "1,2.5,3"
      // adds one float per turn of the loop and passes, while "1,2" ends with two and is refused.
      if (type == TypeOf<Vector2>() || type == TypeOf<Vector3>() || type == TypeOf<Vector4>()) {
        const size_t n = type->Fields().size();
        std::vector<float> v;
        while (true) {
          size_t comma = text.find(',');
          if (!ParseDouble(text.substr(0, comma), &d)) break;
          v.push_back(float(d));
          if (comma == std::string_view::npos) break;
          text.remove_prefix(comma + 1);
        }
        if (v.size() != n) return "expected " + std::to_string(n) + " numbers separated by commas";
        if (n == 2) *out = DynamicValue::From(Vector2{v[0], v[1]});
        else if (n == 3) *out = DynamicValue::From(Vector3{v[0], v[1], v[2]});
        else *out = DynamicValue::From(Vector4{v[0], v[1], v[2], v[3]});
        return {};
      }
      [[fallthrough]];
    default: return "a " + type->Name() + " cannot be set from text";
  }
}

// A member by the name the file writes ("rect.X", a vector's component in
// capitals) or the reflection's own ("rect.x"): the exact name first, then
// the one public member whose name differs only in case.
void FindMember(const TypeInfo* type, std::string_view name, const FieldInfo** field, const PropertyInfo** property) {
  *field = type->FindField(name);
  // A field that is not public is dropped here so that it does not hide a property of the same
  // name.
  if (*field && !(*field)->is_public) *field = nullptr;
  *property = *field ? nullptr : type->FindProperty(name);
  if (*field || *property) return;
  auto same = [&](std::string_view other) {
    return other.size() == name.size() && std::equal(other.begin(), other.end(), name.begin(), [](char a, char b) {
             // tolower is undefined for negative values other than EOF, which a plain char may
             // hold, hence the casts.
             return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
  };
  const FieldInfo* foundField = nullptr;
  const PropertyInfo* foundProperty = nullptr;
  int found = 0;
  for (const FieldInfo& f : type->Fields())
    if (f.is_public && same(f.name)) foundField = &f, ++found;
  // A property whose exact name also belongs to a field is passed over, whatever that field's
  // visibility.
  for (const PropertyInfo& p : type->Properties())
    if (same(p.name) && !type->FindField(p.name)) foundProperty = &p, ++found;
  // If a type had both Size and SIZE, "size" would match two members; both outputs then stay null
  // and the caller reports no such member instead of picking one.
  if (found != 1) return;
  *field = foundField;
  *property = foundField ? nullptr : foundProperty;
}

// How a value reads back, for the report of a value its setter changed.
std::string Shown(const DynamicValue& v) {
  if (v.IsNone()) return "null";
  return v.ToString();
}

}  // namespace

SkillBatchEditor::SkillBatchEditor(Skill::SkillDisplayConfig& display) : display_(display) {}

// Pending time commands sit in a static map keyed by node address, so it is emptied before this
// editor's nodes are destroyed. The map is shared, so every pending command goes, not just this
// editor's.
SkillBatchEditor::~SkillBatchEditor() { SetTimeNodeCommand::ClearPending(); }

// Call this straight after recording: it describes the command that the next undo would take,
// which is the new one only until another is recorded.
void SkillBatchEditor::Recorded() { lines_.push_back(manager_.commandPool->GetNextUndoCommandInfo()); }

// For "Events[2].hitCfg.maxHurtCount" the walk makes element 2 of Events current, then hitCfg, and
// sets maxHurtCount on that. The whole path is split before the walk begins, so a bad tail such as
// "Events[2]." is refused before any member is looked up.
std::string SkillBatchEditor::Set(std::string_view path, std::string_view text) {
  const std::string where(path);
  auto fail = [&](const std::string& reason) { return where + ": " + reason; };
  std::vector<Segment> segments;
  for (std::string_view rest = path;;) {
    size_t dot = rest.find('.');
    Segment s;
    if (!ParseSegment(rest.substr(0, dot), &s)) return fail("not a path of member names");
    segments.push_back(s);
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  // The walk starts from the derived type when the display really is one, so that members declared
  // there can be found; otherwise it starts from the base type.
  DynamicValue current = DynamicValue::Reference(TypeOf<Skill::LocalSkillDisplayConfig>(), &display_);
  if (!dynamic_cast<Skill::LocalSkillDisplayConfig*>(&display_))
    current = DynamicValue::Reference(TypeOf<Skill::SkillDisplayConfig>(), &display_);
  for (size_t i = 0; i < segments.size(); ++i) {
    const Segment& s = segments[i];
    const bool last = i + 1 == segments.size();
    const TypeInfo* type = current.RecordType();
    const FieldInfo* field = nullptr;
    const PropertyInfo* property = nullptr;
    FindMember(type, s.name, &field, &property);
    if (!field && !property) return fail(type->Name() + " has no member " + std::string(s.name));
    const std::string name = field ? field->name : property->name;
    if (s.index >= 0) {
      ListRef list = field ? ListRef::Field(current, name) : ListRef();
      // Only a field can yield a list here, so a property never passes this check. The use of
      // field->type below depends on that.
      if (!list) return fail(std::string(s.name) + " is not a list");
      // ListRef leaves range checks to its callers; the index is already known to be 0 or more.
      if (s.index >= list.Count())
        return fail(std::string(s.name) + " has " + std::to_string(list.Count()) + " elements");
      if (last) {
        DynamicValue value;
        if (std::string e = ParseValue(field->type->ElementType(), text, &value); !e.empty()) return fail(e);
        ListElementValueCommand::RecordCommand(&manager_, list, s.index, value);
        Recorded();
        return {};
      }
      current = list.Get(s.index);
    } else if (last) {
      const TypeInfo* target = field ? field->type : property->type;
      if (property && !property->set) return fail(std::string(s.name) + " cannot be set");
      DynamicValue value;
      if (std::string e = ParseValue(target, text, &value); !e.empty()) return fail(e);
      if (field)
        SetObjFieldCommand::RecordCommand(&manager_, current, name, value);
      else
        SetObjPropertyCommand::RecordCommand(&manager_, current, name, value);
      Recorded();
      // A setter may keep another value than the one asked for (a time
      // below 0 kept as 0): that is news, not a plain set.
      const DynamicValue kept = field ? field->Get(current.RecordData())
                                      : property->get ? property->get(current.RecordData()) : value;
      // Only the line that Recorded just added is replaced; the command stays in the pool and can
      // be undone. A property without a getter is compared with the requested value itself, so it
      // gives no such report.
      if (!(kept == value))
        lines_.back() = where + ": " + std::string(text) + " was asked, the setter kept " + Shown(kept) +
                        " (changed)";
      return {};
    } else if (field && field->type->Kind() == TypeKind::Record) {
      // A record held in place (a vector): its members are set where it is.
      current = DynamicValue::Reference(field->type, field->Address(current.RecordData()));
    } else {
      // A property that cannot be read yields none, which the check below reports.
      current = field ? field->Get(current.RecordData()) : property->get ? property->get(current.RecordData())
                                                                         : DynamicValue();
    }
    // The next turn asks current for its record type and data, so the walk cannot go on from
    // anything else.
    if (!current.IsRecord()) return fail(std::string(s.name) + (current.IsNone() ? " is none" : " is not a record"));
  }
  return fail("not a path of member names");
}

std::string SkillBatchEditor::EventIndex(std::string_view event, int* index) const {
  std::string_view text = event;
  // "Events[12]" has 10 characters, so substr(7, 2) leaves "12". The size test demands at least
  // one character between the brackets; a bare "12" skips this step.
  if (text.substr(0, 7) == "Events[" && text.size() > 8 && text.back() == ']') text = text.substr(7, text.size() - 8);
  int64_t i = 0;
  if (!ParseInt(text, &i) || i < 0) return std::string(event) + ": not an event index";
  if (i >= int64_t(display_.Events.size()))
    return std::string(event) + ": the display has " + std::to_string(display_.Events.size()) + " events";
  // A slot may be null, and the callers dereference the event without checking again.
  if (!display_.Events[size_t(i)]) return std::string(event) + ": no event there";
  *index = int(i);
  return {};
}

std::string SkillBatchEditor::Move(std::string_view event, std::string_view seconds) {
  int index = 0;
  if (std::string e = EventIndex(event, &index); !e.empty()) return e;
  double by = 0;
  if (!ParseDouble(seconds, &by)) return std::string(event) + ": expected seconds, found \"" + std::string(seconds) + "\"";
  // A time is a finite number: a shift that a float cannot hold, or that
  // carries the event past the largest one, is refused before it is made.
  const Skill::SkillEventBase& moved = *display_.Events[size_t(index)];
  const float shift = float(by);
  if (!std::isfinite(shift) || !std::isfinite(moved.Time() + shift) || !std::isfinite(moved.EndTime() + shift))
    return std::string(event) + ": a move by " + std::string(seconds) + " s leaves the event at no finite time";
  const float before = moved.Time();
  std::unique_ptr<Skill::TimeLineNode> node = Skill::SkillEventBase::CreateBindTimeLineNode(display_.Events[size_t(index)].get());
  // The order matters: this call stores the current times as the old ones, so it must come before
  // SetMoveTime. The matching call afterwards stores the new times and records the command.
  SetTimeNodeCommand::OnRecordCommandMouseDown(node.get());
  node->SetMoveTime(float(by));
  SetTimeNodeCommand::OnRecordCommandMouseUp(&manager_, node.get());
  // The command keeps driving the event through a node of its own.
  auto* cmd = static_cast<SetTimeNodeCommand*>(manager_.commandPool->toUndoDeque.back().get());
  // The command's trackNode is not owning, so nodes_ keeps the node alive for a later undo.
  // Growing the vector moves the unique_ptrs but not the nodes, so earlier commands' pointers stay
  // valid.
  nodes_.push_back(std::move(node));
  cmd->trackNode = nodes_.back().get();
  Recorded();
  // The timeline keeps events at 0 or later and off their neighbours of the
  // same kind: a move it cut short is reported as such.
  const float asked = before + shift, now = moved.Time();
  // The tolerance absorbs float rounding and grows with the time. An event at 0.5 moved by -2 asks
  // for -1.5; if it is kept at 0, the gap of 1.5 is far above the allowed 1.5e-6 and the line is
  // replaced.
  if (std::fabs(now - asked) > 1e-6f * std::max(1.0f, std::fabs(asked)))
    lines_.back() = std::string(event) + ": a move by " + std::string(seconds) + " s was asked (to " +
                    Shown(DynamicValue(asked)) + " s), the timeline kept it at " + Shown(DynamicValue(now)) +
                    " s (changed)";
  return {};
}

std::string SkillBatchEditor::InsertCopy(std::string_view event) {
  int index = 0;
  if (std::string e = EventIndex(event, &index); !e.empty()) return e;
  std::unique_ptr<Skill::SkillEventBase> copy = display_.Events[size_t(index)]->CloneEvent();
  copy->ParentConfig = &display_;
  // The copy of event 1 becomes event 2 and later events move up by one, so indices used after
  // this call must allow for that. The list is changed here, then the command is recorded for the
  // same slot.
  display_.Events.insert(display_.Events.begin() + index + 1, std::move(copy));
  DynamicValue root = DynamicValue::Reference(TypeOf<Skill::SkillDisplayConfig>(), &display_);
  ListElementInsertRemoveCommand::RecordCommand(&manager_, ListRef::Field(root, "Events"), index + 1,
                                                CmdType::Insert, nullptr);
  Recorded();
  return {};
}

std::string SkillBatchEditor::Remove(std::string_view event) {
  int index = 0;
  if (std::string e = EventIndex(event, &index); !e.empty()) return e;
  DynamicValue root = DynamicValue::Reference(TypeOf<Skill::SkillDisplayConfig>(), &display_);
  // Unlike InsertCopy, this method does not touch the list itself; it hands the command the list
  // and the index.
  ListElementInsertRemoveCommand::RecordCommand(&manager_, ListRef::Field(root, "Events"), index, CmdType::Remove,
                                                nullptr);
  Recorded();
  return {};
}

std::string SkillBatchEditor::Undo(int n) {
  if (n < 0 || n > manager_.UndoRecordID)
    return "--undo " + std::to_string(n) + ": " + std::to_string(manager_.UndoRecordID) + " changes were made";
  // The descriptions are read before the counter moves, while the commands are still in the undo
  // deque. With 5 commands and n = 2 this lists entries 4 and 3, then UndoRecordID drops from 5 to
  // 3 and OnUndoRedo acts on the difference. The count in the loop condition keeps the index from
  // running below 0.
  for (int i = 0; i < n && i < manager_.commandPool->ToUndoCommandCount(); ++i)
    lines_.push_back("Undo " + manager_.commandPool->toUndoDeque[manager_.commandPool->toUndoDeque.size() - 1 - size_t(i)]->ToString());
  manager_.UndoRecordID -= n;
  manager_.OnUndoRedo();
  return {};
}

}  // namespace corvid::Base
