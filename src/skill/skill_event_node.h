#pragma once
// Timeline nodes that wrap records: EventNode<T> for any serialisable
// editing record, SkillEventNode<T> for a skill event, whose times go through
// the event's own setters (so the overlap rule of the move and stiffness
// events holds while a bar is dragged). Main thread only.
//
// A node refers to the record it was given and owns only the records it
// makes itself (Deserialize without a record, Clone, Copy into an empty node).
#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/data/dynamic_value.h"
#include "skill/skill_event.h"
#include "skill/time_line_node.h"

namespace corvid::Skill {

template <class T>
class EventNode : public TimeLineNode, public CurationData {
  static_assert(std::is_base_of_v<SkillCfgBase, T>);

 public:
  EventNode() = default;
  explicit EventNode(T* data) : _EventData(data) {}
  EventNode(const EventNode&) = delete;
  EventNode& operator=(const EventNode&) = delete;

  CurationData* NodeData() const override { return _EventData; }
  // Anything but a T (or none) is an invalid cast.
  void SetNodeData(CurationData* data) override {
    T* typed = dynamic_cast<T*>(data);
    if (data && !typed) throw CastError("a node for " + std::string(typeid(T).name()) + " cannot hold this record");
    Bind(typed);
  }
  // Stores a record that the node owns from now on.
  void TakeNodeData(std::unique_ptr<T> data) {
    owned_ = std::move(data);
    _EventData = owned_.get();
  }
  T* Data() const { return _EventData; }

  bool HasCustomInput() const override { return false; }
  void OnCustomDrawDetail(Rect) override {}
  void OnCustomInputDetail(Rect, Vector2, int) override {}

  // The wrapped record's JSON, or an empty object without one.
  void Serialize(JsonWriter& w) const override {
    if (_EventData) {
      _EventData->Serialize(w);
    } else {
      w.StartObject();
      w.EndObject();
    }
  }
  void Deserialize(JsonView obj) override {
    if constexpr (!std::is_abstract_v<T>)
      if (!_EventData) TakeNodeData(std::make_unique<T>());
    if (_EventData) _EventData->Deserialize(obj);
  }
  // Into another node of this kind: it gets a record if it has none, which
  // then receives this record's copy; none when this node holds none.
  CurationData& Copy(CurationData& newData) const {
    if (auto* node = dynamic_cast<EventNode<T>*>(&newData)) {
      if (!_EventData) {
        node->Bind(nullptr);
        return newData;
      }
      if (!node->_EventData) node->TakeNodeData(NewRecord());
      if (node->_EventData) _EventData->Copy(*node->_EventData);
    }
    return newData;
  }

 protected:
  void Bind(T* data) {
    if (owned_.get() != data) owned_.reset();
    _EventData = data;
  }
  // A default record of the wrapped record's own type.
  std::unique_ptr<T> NewRecord() const {
    if (!_EventData) return nullptr;
    std::unique_ptr<SkillCfgBase> fresh = _EventData->NewInstance();
    if (!dynamic_cast<T*>(fresh.get())) return nullptr;
    return std::unique_ptr<T>(static_cast<T*>(fresh.release()));
  }

  T* _EventData = nullptr;

 private:
  std::unique_ptr<T> owned_;
};

template <class T>
class SkillEventNode : public EventNode<T> {
  static_assert(std::is_base_of_v<SkillEventBase, T>);
  using EventNode<T>::_EventData;

 public:
  SkillEventNode() = default;
  explicit SkillEventNode(T* event) : EventNode<T>(event) {}

  float Time() const override { return _EventData ? _EventData->Time() : 0.0f; }
  void SetTime(float value) override {
    if (_EventData) _EventData->SetTime(value);
  }
  float EndTime() const override { return _EventData ? _EventData->EndTime() : 0.0f; }
  void SetEndTime(float value) override {
    if (_EventData) _EventData->SetEndTime(value);
  }
  float MoveTime() const override { return _EventData ? _EventData->EndTime() - _EventData->Time() : 0.0f; }
  // Shifts the event keeping its length: the last step lets a start that
  // the overlap rule clamped follow the clamped end.
  void SetMoveTime(float value) override {
    if (!_EventData) return;
    const float d = MoveTime();
    _EventData->SetTime(std::max(0.0f, _EventData->Time() + value));
    _EventData->SetEndTime(_EventData->Time() + d);
    _EventData->SetTime(_EventData->EndTime() - d);
  }
  std::string Name() const override { return _EventData && _EventData->Name ? *_EventData->Name : std::string(); }
  void SetName(std::string value) override {
    if (_EventData) _EventData->Name = std::move(value);
  }
  // A node always holds an event when an editor reads these; without one it
  // reads as disabled.
  bool Enable() const override { return _EventData && _EventData->Enable(); }
  void SetEnable(bool value) override {
    if (_EventData) _EventData->SetEnable(value);
  }
  Color NodeColor() const override { return _EventData ? _EventData->NodeColor() : Color{0, 1, 1, 1}; }
  std::string_view CurationType() const override { return "TNode"; }
  bool HasCustomInput() const override { return false; }

  std::unique_ptr<SkillEventNode<T>> Clone() const {
    auto node = std::make_unique<SkillEventNode<T>>();
    if (_EventData) {
      std::unique_ptr<SkillCfgBase> copy = _EventData->Clone();
      if (dynamic_cast<T*>(copy.get())) node->TakeNodeData(std::unique_ptr<T>(static_cast<T*>(copy.release())));
    }
    return node;
  }
  std::unique_ptr<CurationData> CloneData() const override { return Clone(); }
};

template <class T>
std::unique_ptr<TimeLineNode> SkillEventBase::CreateBindTimeLineNode(std::type_identity_t<T>* eventData) {
  auto node = std::make_unique<SkillEventNode<T>>();
  node->SetNodeData(eventData);
  return node;
}

}  // namespace corvid::Skill
