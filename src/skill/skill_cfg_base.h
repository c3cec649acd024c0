#pragma once
// The contract of every serialisable skill record and its common base.
//
// A record writes itself as one JSON object (its keys in a fixed order, a
// subclass's own keys before its base's) and reads itself back from one. Copy
// and Clone of plain records go through JSON, so a copy is always deep.
#include <memory>
#include <string>
#include <string_view>

#include "platform/data/json_document.h"
#include "platform/data/reflection.h"

namespace corvid::Skill {

class JsonFields;

class CurationData {
 public:
  virtual ~CurationData() = default;
  // Writes the record as one JSON object.
  virtual void Serialize(JsonWriter& w) const = 0;
  // A missing view ("no object") returns at once and the record keeps its
  // values; any other non-object raises SkillFormatError.
  virtual void Deserialize(JsonView obj) = 0;
  virtual std::unique_ptr<CurationData> CloneData() const = 0;
  virtual bool Enable() const = 0;
  virtual void SetEnable(bool value) = 0;
  virtual std::string_view CurationType() const = 0;
};

class SkillCfgBase : public CurationData {
 public:
  SkillCfgBase() = default;
  SkillCfgBase(const SkillCfgBase&) = delete;
  SkillCfgBase& operator=(const SkillCfgBase&) = delete;

  // The record that holds this one; not serialised, not owned.
  SkillCfgBase* ParentConfig = nullptr;

  std::string_view CurationType() const override { return "SkillCfgBase"; }
  // Plain records are always enabled; events override this.
  bool Enable() const override { return true; }
  void SetEnable(bool) override {}

  void Serialize(JsonWriter& w) const override;
  void Deserialize(JsonView obj) override;
  // The record as JSON text (compact when indent is 0).
  std::string ToJsonText(int indent = 0) const;

  // Copies this record into `newData` and returns it: newData reads what this
  // record writes.
  virtual SkillCfgBase& Copy(SkillCfgBase& newData) const;
  // A default-constructed record of the same concrete type, then Copy.
  std::unique_ptr<SkillCfgBase> Clone() const;
  std::unique_ptr<CurationData> CloneData() const override { return Clone(); }
  // A default-constructed record of this record's concrete type.
  virtual std::unique_ptr<SkillCfgBase> NewInstance() const = 0;

  // The record's own type in the reflection registry.
  virtual const TypeInfo* RecordTypeInfo() const;
  // The keys of the record, inside an object that the caller opened: by
  // default every registered part's fields (skill/skill_json_form.h).
  virtual void WriteKeys(JsonWriter& w) const;
  // Reads the keys of the record from an object that is present.
  virtual void ReadKeys(JsonFields& f) {}
};

// Copies through JSON whatever the concrete types: `to` reads what `from` writes.
void CopyThroughJson(const SkillCfgBase& from, SkillCfgBase& to);

// Each concrete record names its type and makes fresh instances of itself.
// The records' descriptions for the reflection registry (skill_reflection.cpp):
// public fields in key order, the time and type properties, the change
// handlers as methods. Each header declares those of its records.
void Reflect(RecordBuilder<SkillCfgBase>& b);
// Describes every record and enumeration of the skill model, so that lookups
// by name (the editor's type cache, the Lua-table reader) find them.
void RegisterSkillTypes();

#define CORVID_SKILL_RECORD(Type)                                              \
  std::string_view CurationType() const override { return #Type; }             \
  const TypeInfo* RecordTypeInfo() const override { return TypeOf<Type>(); }   \
  std::unique_ptr<SkillCfgBase> NewInstance() const override {                 \
    return std::make_unique<Type>();                                           \
  }

}  // namespace corvid::Skill
