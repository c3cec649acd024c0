#pragma once
// The skill JSON form written from the reflection registry's field lists:
// each record part writes its own registered fields in declaration order,
// a subclass's part before its base's, each value in the encoding its C++
// type has in skill files. A JsonForm attribute on a field says what the
// type alone cannot: a different key, a key written only while a flag is
// on, what a missing owned record writes, a field that is not serialised or
// not copied. Reading stays with each record (its Missing defaults and
// creation rules differ field by field).
#include <string>

#include "platform/data/json_document.h"
#include "platform/data/reflection.h"

namespace corvid::Skill {

class SkillCfgBase;

struct JsonForm : FieldAttribute {
  // What an owned record (or a missing element of a list of them) writes
  // when there is none: a new default record, JSON null, or no key at all.
  enum class Missing { New, Null, Omit };

  std::string key;     // empty: the field's name
  std::string onlyIf;  // a bool field of the same record that must be true
  Missing missing = Missing::New;
  bool serialised = true;
  bool copied = true;  // CopyRegisteredFields leaves the field alone when false
};

// Attribute builders for RecordBuilder::Attribute.
std::shared_ptr<const FieldAttribute> JsonKey(std::string key);
std::shared_ptr<const FieldAttribute> JsonOnlyIf(std::string flag);
std::shared_ptr<const FieldAttribute> JsonMissing(JsonForm::Missing missing);
std::shared_ptr<const FieldAttribute> NotSerialised();
std::shared_ptr<const FieldAttribute> NotCopied();

// The keys of the parts of `record` from `from` up to (not including) `stop`.
void WriteRegisteredKeys(JsonWriter& w, const SkillCfgBase& record, const TypeInfo* from, const TypeInfo* stop = nullptr);
// The keys of one part: the fields that `part` itself declares.
void WriteRegisteredPart(JsonWriter& w, const SkillCfgBase& record, const TypeInfo* part);

// Copies the serialised fields that `part` declares, except those marked
// NotCopied, from one record to another of that part's type; owned records
// are copied through JSON into the target's own record.
void CopyRegisteredFields(const SkillCfgBase& from, SkillCfgBase& to, const TypeInfo* part);

}  // namespace corvid::Skill
