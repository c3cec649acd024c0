/*
 * Builds DynamicValue trees from Lua-table text by recursive descent with one token of look-ahead.
 * Read loads the first token; ReadObject then chooses a method by that token and the target type,
 * which may be null. ReadObject and the methods under it start with the value's first token as the
 * last token read, and leave the token after the value there. Error counts a problem and lets
 * reading go on unless stop_at_error_ is set, while Fail throws in both modes. tokens_ counts the
 * tokens taken, which lets the entry loops notice that they are stuck.
 */
#include "formats/luatext/lua_text_reader.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/core/log.h"
#include "platform/math/math.h"

namespace corvid {

namespace {

using T = LuaToken;

// Tells whether a value may be stored in a container whose elements have this type. A none value
// fits every type, and a nullable is judged by its element type. Enums must be of the very same
// type, while records may be of a derived one.
bool Fits(const DynamicValue& value, const TypeInfo* type) {
  if (!type || type->Kind() == TypeKind::Object || value.IsNone()) return true;
  switch (type->Kind()) {
    case TypeKind::String: return value.IsString();
    case TypeKind::Enum: return value.EnumType() == type;
    case TypeKind::Array:
    case TypeKind::List: return value.IsSequence();
    case TypeKind::Map: return value.IsMap();
    case TypeKind::Record: return value.RecordType() && value.RecordType()->IsSubclassOf(type);
    case TypeKind::Nullable: return Fits(value, type->ElementType());
    case TypeKind::Pointer: return value.RecordType() && value.RecordType()->IsSubclassOf(type->ElementType());
    default: return value.Kind() == type->BoxedKind();
  }
}

std::string HeldName(const DynamicValue& value) {
  if (const TypeInfo* t = value.Type()) return t->Name();
  return ValueKindName(value.Kind());
}

// The constructor table: the engine value types by name, with their parameters.
struct ConstructorForm {
  std::string_view name;
  int count;
  bool bytes;
};
// The position in this table is the form number: FindForm returns it and the switch in
// ReadConstructor uses it, with Matrix4 as the default case. New forms belong at the end with a
// case of their own. A count may not exceed 16, or 4 for a form with bytes, the sizes of the
// arrays there.
constexpr ConstructorForm kForms[] = {
    {"Color", 4, false},   {"Color32", 4, true},  {"Rect", 4, false},    {"Bounds", 6, false},
    {"Plane", 4, false},   {"Ray", 6, false},     {"Ray2D", 4, false},   {"Vector2", 2, false},
    {"Vector3", 3, false}, {"Vector4", 4, false}, {"Quaternion", 4, false}, {"Matrix4", 16, false},
};
constexpr int kCreateObject = -2;

// The first letter dismisses other names early. A form that starts with a new letter must be added
// to this test, or it is never found.
int FindForm(std::string_view name) {
  if (name.empty() || (name[0] != 'C' && name[0] != 'R' && name[0] != 'B' && name[0] != 'P' && name[0] != 'V' &&
                       name[0] != 'Q' && name[0] != 'M' && name[0] != 'c'))
    return -1;
  if (name == "create_object") return kCreateObject;
  for (int i = 0; i < static_cast<int>(std::size(kForms)); ++i)
    if (kForms[i].name == name) return i;
  return -1;
}

std::string ShortestText(double value) {
  char buf[40];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

}  // namespace

LuaTextReader::DepthGuard::DepthGuard(LuaTextReader& r) : reader(r) {
  // Fail throws before the count goes up, so a guard that could not be built leaves depth_
  // unchanged.
  if (reader.depth_ >= kMaxDepth) reader.Fail("Values nested deeper than " + std::to_string(kMaxDepth) + " levels");
  ++reader.depth_;
}

std::string LuaTextReader::Where() const {
  return "in line " + std::to_string(m_Lexer.GetTokenLine()) + ", column " + std::to_string(m_Lexer.GetTokenColumn());
}

// When this returns, the current token has not been consumed, and the caller goes on with it.
void LuaTextReader::Error(const std::string& what) {
  ++errors_;
  if (stop_at_error_) throw LuaTextError(what + " " + Where(), m_Lexer.GetTokenLine(), m_Lexer.GetTokenColumn());
  Log::Error(what + " in line " + std::to_string(GetCurrentLine()));
}

void LuaTextReader::Fail(const std::string& message) const {
  if (stop_at_error_) throw LuaTextError(message + " " + Where(), m_Lexer.GetTokenLine(), m_Lexer.GetTokenColumn());
  int line = GetCurrentLine();
  throw LuaTextError(message + " in line " + std::to_string(line), line);
}

// Every token is taken through here so that tokens_ stays right; EndOfEntries compares it to see
// whether an entry consumed anything.
void LuaTextReader::Discard() {
  m_Lexer.Next();
  ++tokens_;
  // The lexer's error comes first: what the reader makes of the token follows from it.
  if (stop_at_error_ && !m_Lexer.FirstError().empty())
    throw LuaTextError(m_Lexer.FirstError(), m_Lexer.GetTokenLine(), m_Lexer.GetTokenColumn());
}

// A missing token is reported but nothing is skipped. When errors are only logged, {1 2,}
// therefore still gives two elements: the comma missing after 1 is logged, and 2 starts the next
// entry.
void LuaTextReader::TestDiscard(LuaToken token) {
  if (GetLastToken() == token) {
    Discard();
    return;
  }
  Error(std::string("Expected token ") + LuaTokenName(token) + ", got " + LuaTokenName(GetLastToken()));
}

DynamicValue LuaTextReader::Read(const TypeInfo* type) {
  Discard();
  return ReadObject(type);
}

DynamicValue LuaTextReader::ReadObject(const TypeInfo* type) {
  if (type && (type->Kind() == TypeKind::Nullable || type->Kind() == TypeKind::Pointer)) {
    if (GetLastToken() == T::TK_NIL) {
      Discard();
      return {};
    }
    // An owned record is made on the heap, so that its field can take it over.
    if (type->Kind() == TypeKind::Pointer && GetLastToken() == T::TK_BRACE_OPEN) heap_record_ = true;
    // The wrapper is peeled off and the same token is read again as the element type.
    return ReadObject(type->ElementType());
  }
  switch (GetLastToken()) {
    case T::TK_NIL:
      Discard();
      return type ? type->DefaultValue() : DynamicValue();
    case T::TK_TRUE:
    case T::TK_FALSE: {
      bool value = GetLastToken() == T::TK_TRUE;
      // Conversion comes before Discard, so that a failure names the position of this token and
      // not of the next.
      DynamicValue out = ConvertBool(value, type);
      Discard();
      return out;
    }
    case T::TK_NUMBER: {
      DynamicValue out = ConvertNumber(GetLastNumber(), type);
      Discard();
      return out;
    }
    case T::TK_STRING: {
      // The text is taken before Discard, which replaces the lexer's last string. The target type
      // is not looked at here: ReadMap and ReadArray check it with Fits, and ReadClass when it
      // sets the field.
      DynamicValue out(GetLastString());
      Discard();
      return out;
    }
    case T::TK_BRACE_OPEN: return ReadTable(type);
    case T::TK_NAME: return ReadName(type);
    default:
      Error(std::string("Unexpected token(") + LuaTokenName(GetLastToken()) + ") found");
      return {};
  }
}

DynamicValue LuaTextReader::ConvertNumber(double value, const TypeInfo* type) {
  if (!type) Fail("A number needs a target type (read the text with one)");
  auto integer = [&](double lo, double hi) {
    double r = std::nearbyint(value);  // the default rounding mode: halves to even
    // The range is checked after rounding: for a UInt8, 255.4 becomes 255 and passes, 255.5
    // becomes 256 and fails. Written as a negation, the test also refuses NaN.
    if (!(r >= lo && r <= hi)) Fail("Number " + ShortestText(value) + " is outside the range of " + type->Name());
    return r;
  };
  switch (type->Kind()) {
    case TypeKind::Object:
    case TypeKind::Double: return DynamicValue(value);
    case TypeKind::Float: return DynamicValue(static_cast<float>(value));
    case TypeKind::Bool: return DynamicValue(value != 0);
    case TypeKind::Int8: return DynamicValue(static_cast<int8_t>(integer(INT8_MIN, INT8_MAX)));
    case TypeKind::UInt8: return DynamicValue(static_cast<uint8_t>(integer(0, UINT8_MAX)));
    case TypeKind::Int16: return DynamicValue(static_cast<int16_t>(integer(INT16_MIN, INT16_MAX)));
    case TypeKind::UInt16: return DynamicValue(static_cast<uint16_t>(integer(0, UINT16_MAX)));
    case TypeKind::Int32: return DynamicValue(static_cast<int32_t>(integer(INT32_MIN, INT32_MAX)));
    case TypeKind::UInt32: return DynamicValue(static_cast<uint32_t>(integer(0, UINT32_MAX)));
    // The largest doubles below 2^63 and 2^64.
    case TypeKind::Int64: return DynamicValue(static_cast<int64_t>(integer(-9223372036854775808.0, 9223372036854774784.0)));
    // UINT64_MAX as a double would round up to 2^64, which the test would let through although the
    // cast cannot hold it. The limit is therefore 2^64 - 2048.
    case TypeKind::UInt64: return DynamicValue(static_cast<uint64_t>(integer(0, 18446744073709549568.0)));
    case TypeKind::String: return DynamicValue(ShortestText(value));
    default: Fail("Cannot convert the number " + ShortestText(value) + " to " + type->Name());
  }
}

DynamicValue LuaTextReader::ConvertBool(bool value, const TypeInfo* type) {
  if (!type) Fail("A boolean needs a target type (read the text with one)");
  switch (type->Kind()) {
    case TypeKind::Object:
    case TypeKind::Bool: return DynamicValue(value);
    case TypeKind::String: return DynamicValue(value ? "True" : "False");
    case TypeKind::Float: return DynamicValue(value ? 1.0f : 0.0f);
    case TypeKind::Double: return DynamicValue(value ? 1.0 : 0.0);
    default:
      // Integer and enum-like rules stay in one place: true is converted as the number 1 and false
      // as 0.
      if (type->IsInteger()) return ConvertNumber(value ? 1 : 0, type);
      Fail(std::string("Cannot convert the boolean ") + (value ? "true" : "false") + " to " + type->Name());
  }
}

// Called after each entry with the token count from before it. An entry that consumed nothing
// would be read again forever, so it fails here. The end of the text is tested first, as it cannot
// advance either and has a clearer message.
bool LuaTextReader::EndOfEntries(uint64_t tokens_before) {
  if (TestDiscardOptional(T::TK_BRACE_CLOSE)) return true;
  if (GetLastToken() == T::TK_EOF) Fail("The text ends inside a table");
  if (tokens_ == tokens_before)
    Fail(std::string("A table entry cannot start with ") + LuaTokenName(GetLastToken()));
  return false;
}

DynamicValue LuaTextReader::ReadTable(const TypeInfo* type) {
  DepthGuard guard(*this);
  // The flag is cleared before any entry is read, so it applies to this table alone and not to
  // tables nested in it.
  const bool heap = std::exchange(heap_record_, false);
  Discard();  // "{"
  const TypeKind kind = type ? type->Kind() : TypeKind::Object;
  const bool container = kind == TypeKind::Object || kind == TypeKind::Array || kind == TypeKind::List ||
                         kind == TypeKind::Map || kind == TypeKind::Record;
  // An empty table is a new default value: zero for a number, a boolean or
  // an enum; a string has no such value.
  if (!container && !(type->IsValueType() && TestOptional(T::TK_BRACE_CLOSE)))
    Fail("Cannot read a table as " + type->Name());
  if (TestDiscardOptional(T::TK_BRACE_CLOSE)) {
    if (kind == TypeKind::Object) return DynamicValue::MakeMap();
    if (kind == TypeKind::Record && !type->CanConstruct()) Fail(type->Name() + " has no default constructor");
    return heap && kind == TypeKind::Record ? type->NewOwned() : type->CreateBoxed();
  }
  switch (kind) {
    // Without a known type the first token decides for the whole table: {["a"]=1,} is read as a
    // map, {1,2,} as an array.
    case TypeKind::Object: return GetLastToken() == T::TK_SQUARE_BRACKET_LEFT ? ReadMap(type) : ReadArray(type);
    case TypeKind::Map: return ReadMap(type);
    case TypeKind::Array:
    case TypeKind::List: return ReadArray(type);
    default: return ReadClass(type, heap);
  }
}

DynamicValue LuaTextReader::ReadMap(const TypeInfo* type) {
  const bool typed = type && type->Kind() == TypeKind::Map;
  // Untyped maps still pass a type on, because ConvertNumber and ConvertBool fail on a null one.
  const TypeInfo* key_type = typed ? type->KeyType() : TypeOf<DynamicValue>();
  const TypeInfo* value_type = typed ? type->ValueType() : TypeOf<DynamicValue>();
  DynamicValue map = typed ? type->CreateBoxed() : DynamicValue::MakeMap();
  for (;;) {
    const uint64_t before = tokens_;
    TestDiscard(T::TK_SQUARE_BRACKET_LEFT);
    // Kept now, since the reader has moved on to later tokens by the time the key is checked.
    const int key_line = GetCurrentLine();
    DynamicValue key = ReadObject(key_type);
    TestDiscard(T::TK_SQUARE_BRACKET_RIGHT);
    TestDiscard(T::TK_ASSIGN);
    DynamicValue value = ReadObject(value_type);
    TestDiscard(T::TK_COMMA);
    // An entry whose key came out as none is read to its end, which keeps the tokens in step, but
    // is not stored.
    if (!key.IsNone()) {
      if (string_keys_ && !key.IsString())
        throw LuaTextError("The mapping key " + key.ToString() + " is not a string in line " + std::to_string(key_line),
                           key_line);
      if (typed && (!Fits(key, key_type) || !Fits(value, value_type)))
        Fail("Cannot store " + HeldName(key) + " = " + HeldName(value) + " in a " + type->Name());
      // A repeated key is an error and does not replace the earlier value. The key is not moved,
      // as the message needs it.
      if (!map.Insert(key, std::move(value))) Fail("Duplicate key " + key.ToString());
    }
    if (EndOfEntries(before)) return map;
  }
}

DynamicValue LuaTextReader::ReadArray(const TypeInfo* type) {
  const TypeInfo* element = TypeOf<DynamicValue>();
  if (type && type->ElementType()) element = type->ElementType();
  const bool typed = element->Kind() != TypeKind::Object;
  DynamicValue items = type && type->Kind() == TypeKind::List ? DynamicValue::MakeList(type->ElementType())
                                                               : DynamicValue::MakeArray(type ? type->ElementType() : nullptr);
  auto& list = items.Items();
  for (;;) {
    const uint64_t before = tokens_;
    DynamicValue value = ReadObject(element);
    // The comma is expected after every entry, the last one included, so {1} without it is
    // reported.
    TestDiscard(T::TK_COMMA);
    if (typed && !Fits(value, element)) Fail("Cannot store " + HeldName(value) + " in a " + type->Name());
    list.push_back(std::move(value));
    if (EndOfEntries(before)) return items;
  }
}

DynamicValue LuaTextReader::ReadClass(const TypeInfo* type, bool heap) {
  if (!type->CanConstruct()) Fail(type->Name() + " has no default constructor");
  // Values are set straight into the new record, so fields that the text does not name keep what
  // construction gave them.
  DynamicValue record = heap ? type->NewOwned() : DynamicValue::MakeRecord(type);
  void* data = record.RecordData();
  const TypeInfo* string_type = TypeOf<std::string>();
  for (;;) {
    const uint64_t before = tokens_;
    TestDiscard(T::TK_SQUARE_BRACKET_LEFT);
    // With a string as the target, a number in the brackets becomes text: [5] looks for a field
    // named "5".
    DynamicValue name = ReadObject(string_type);
    TestDiscard(T::TK_SQUARE_BRACKET_RIGHT);
    TestDiscard(T::TK_ASSIGN);
    if (!name.IsString()) Fail("An entry of " + type->Name() + " needs a field name");
    const FieldInfo* field = type->FindField(name.AsString());
    if (!field || !field->is_public) Fail(type->Name() + " has no public field \"" + std::string(name.AsString()) + "\"");
    DynamicValue value = ReadObject(field->type);
    TestDiscard(T::TK_COMMA);
    // Turns a failed cast into an error that names the field, both types and the position in the
    // text.
    try {
      field->Set(data, value);
    } catch (const CastError&) {
      Fail("Cannot store " + HeldName(value) + " in the field " + field->name + " (" + field->type->Name() + ") of " +
           type->Name());
    }
    if (EndOfEntries(before)) return record;
  }
}

// The forms are looked up before enums, so an enum named like one of them cannot be reached here.
DynamicValue LuaTextReader::ReadName(const TypeInfo* type) {
  int form = FindForm(GetLastString());
  if (form == kCreateObject) return ReadCreateObject();
  if (form >= 0) return ReadConstructor(form);
  return ReadEnum(type);
}

DynamicValue LuaTextReader::ReadConstructor(int form) {
  const ConstructorForm& f = kForms[form];
  std::vector<DynamicValue> values;
  {
    DepthGuard guard(*this);  // a parameter may itself be a constructor
    Discard();  // the name
    const TypeInfo* param = f.bytes ? TypeOf<uint8_t>() : TypeOf<float>();
    const TypeInfo* types[16];
    for (int i = 0; i < f.count; ++i) types[i] = param;
    values = GetBracketedParameters(std::span<const TypeInfo* const>(types, f.count));
  }
  const ValueKind want = f.bytes ? ValueKind::UInt8 : ValueKind::Float;
  float v[16] = {};
  uint8_t b[4] = {};
  for (int i = 0; i < f.count; ++i) {
    // A none value appears when a parameter could not be read and the error was only logged.
    // Strings are not converted by ReadObject, so the next check refuses them.
    if (values[i].IsNone()) Fail(std::string(f.name) + " needs " + std::to_string(f.count) + " values");
    if (values[i].Kind() != want) Fail(std::string(f.name) + " takes numbers, not " + HeldName(values[i]));
    if (f.bytes) b[i] = values[i].GetScalar<uint8_t>();
    else v[i] = values[i].GetScalar<float>();
  }
  switch (form) {
    case 0: return DynamicValue::From(Color(v[0], v[1], v[2], v[3]));
    case 1: return DynamicValue::From(Color32(b[0], b[1], b[2], b[3]));
    case 2: return DynamicValue::From(Rect(v[0], v[1], v[2], v[3]));
    case 3: {
      // The writer gives the minimum and the maximum; read them back as such.
      Bounds bounds;
      bounds.SetMinMax(Vector3(v[0], v[1], v[2]), Vector3(v[3], v[4], v[5]));
      return DynamicValue::From(bounds);
    }
    case 4: return DynamicValue::From(Plane(Vector3(v[0], v[1], v[2]), v[3]));
    case 5: return DynamicValue::From(Ray(Vector3(v[0], v[1], v[2]), Vector3(v[3], v[4], v[5])));
    case 6: return DynamicValue::From(Ray2D(Vector2(v[0], v[1]), Vector2(v[2], v[3])));
    case 7: return DynamicValue::From(Vector2(v[0], v[1]));
    case 8: return DynamicValue::From(Vector3(v[0], v[1], v[2]));
    case 9: return DynamicValue::From(Vector4(v[0], v[1], v[2], v[3]));
    case 10: return DynamicValue::From(Quaternion(v[0], v[1], v[2], v[3]));
    default: {
      Matrix4x4 m;
      // The values come row by row: v[6] is 1 * 4 + 2, so it goes to row 1, column 2.
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m(r, c) = v[r * 4 + c];
      return DynamicValue::From(m);
    }
  }
}

std::vector<DynamicValue> LuaTextReader::GetBracketedParameters(std::span<const TypeInfo* const> types) {
  TestDiscard(T::TK_BRACKET_LEFT);
  std::vector<DynamicValue> values = GetParameters(types);
  TestDiscard(T::TK_BRACKET_RIGHT);
  return values;
}

std::vector<DynamicValue> LuaTextReader::GetParameters(std::span<const TypeInfo* const> types) {
  std::vector<DynamicValue> values;
  values.reserve(types.size());
  for (size_t i = 0; i < types.size(); ++i) {
    // Commas stand between parameters only. Unlike in a table, one after the last is reported by
    // the test for the closing bracket.
    if (i > 0) TestDiscard(T::TK_COMMA);
    values.push_back(ReadObject(types[i]));
  }
  return values;
}

DynamicValue LuaTextReader::ReadCreateObject() {
  Discard();  // create_object
  TestDiscard(T::TK_BRACKET_LEFT);
  // The name is copied first, because TestDiscard moves on to the next token. If the token is no
  // string, that call reports it.
  std::string name = GetLastToken() == T::TK_STRING ? std::string(GetLastString()) : std::string();
  TestDiscard(T::TK_STRING);
  TestDiscardOptional(T::TK_COMMA);
  TestDiscard(T::TK_BRACKET_RIGHT);
  // A registered record type gives a new instance of it; any other name stays text.
  TypeRegistry& registry = TypeRegistry::Instance();
  // The full name has priority; the short name is tried when it finds nothing or finds a type that
  // is not a record.
  const TypeInfo* record = registry.FindByFullName(name);
  if (!record || record->Kind() != TypeKind::Record) record = registry.FindByName(name, TypeKind::Record);
  if (record && record->CanConstruct()) return DynamicValue::MakeRecord(record);
  return DynamicValue(std::move(name));
}

DynamicValue LuaTextReader::ReadEnum(const TypeInfo* type) {
  std::string type_name(GetLastString());
  Discard();
  TestDiscard(T::TK_DOT);
  std::string value_name = GetLastToken() == T::TK_NAME ? std::string(GetLastString()) : std::string();
  TestDiscard(T::TK_NAME);
  // TestDiscard has already reported the missing name, so a none value is enough here.
  if (value_name.empty()) return {};
  const TypeInfo* enum_type = nullptr;
  // The target type comes first, so an enum field gets its own type even if the registry holds
  // another enum of that name.
  if (type && type->Kind() == TypeKind::Enum && type->Name() == type_name) enum_type = type;
  else enum_type = TypeRegistry::Instance().FindByName(type_name, TypeKind::Enum);
  // An enum that is not registered stays as text, such as "Type.Value"; an unknown value of a
  // known enum fails below.
  if (!enum_type) return DynamicValue(type_name + "." + value_name);
  const EnumEntry* entry = enum_type->FindEnumEntry(value_name);
  if (!entry) Fail(enum_type->Name() + " has no value " + value_name);
  return DynamicValue::MakeEnum(enum_type, entry->value);
}

}  // namespace corvid
