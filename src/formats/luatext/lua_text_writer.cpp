/*
 * Two recursive WriteObject overloads do the work, one switching on the kind held in a
 * DynamicValue, the other on a TypeInfo with a raw pointer, and both append to m_Buffer. They hand
 * over to each other: a dynamic record reaches the typed overload through its fields, and a typed
 * Object goes back to the dynamic one. m_Level is their shared nesting state, so every
 * WriteObjectOpen must be paired with exactly one WriteTableEnd or WriteObjectClose. Real numbers
 * start as std::to_chars text, which is cut into digits and exponent where the layout has to
 * change.
 */
#include "formats/luatext/lua_text_writer.h"

#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>

#include "platform/math/math.h"

namespace corvid {

namespace {

// Appends `digits` (no trailing zeros, the first one non-zero) with the
// decimal exponent `exp` of the first digit in the general form.
void AppendGeneral(std::string& out, bool negative, std::string_view digits, int exp, int precision) {
  // No length check follows. The longest input from the callers is 17 digits, which with sign,
  // point and a three-digit exponent takes 24 characters.
  char buf[64];
  char* p = buf;
  if (negative) *p++ = '-';
  const int n = static_cast<int>(digits.size());
  // `precision` only picks the notation here and cuts no digits, so 17 digits may arrive with a
  // precision of 15.
  if (exp > -5 && exp < precision) {
    if (exp < 0) {
      *p++ = '0';
      *p++ = '.';
      // Digits "15" with exp -3 get two zeros after the point: 0.0015.
      for (int i = 0; i < -exp - 1; ++i) *p++ = '0';
      std::memcpy(p, digits.data(), n);
      p += n;
    } else if (n <= exp + 1) {
      std::memcpy(p, digits.data(), n);
      p += n;
      // The digits end before the units place and are filled up with zeros: "12" with exp 3 gives
      // 1200.
      for (int i = n; i <= exp; ++i) *p++ = '0';
    } else {
      // The point falls inside the digits: "1234" with exp 1 splits after two of them, giving
      // 12.34.
      std::memcpy(p, digits.data(), exp + 1);
      p += exp + 1;
      *p++ = '.';
      std::memcpy(p, digits.data() + exp + 1, n - exp - 1);
      p += n - exp - 1;
    }
  } else {
    *p++ = digits[0];
    if (n > 1) {
      *p++ = '.';
      std::memcpy(p, digits.data() + 1, n - 1);
      p += n - 1;
    }
    *p++ = 'E';
    *p++ = exp < 0 ? '-' : '+';
    int e = exp < 0 ? -exp : exp;
    // The exponent has at least two digits, as in 1E+07.
    if (e < 10) *p++ = '0';
    p = std::to_chars(p, buf + sizeof buf, e).ptr;
  }
  out.append(buf, p);
}

// Splits to_chars' scientific text "-d.ddde+XX" into its significant digits
// (trailing zeros dropped) and exponent.
bool AppendScientific(std::string& out, const char* begin, const char* end, int precision, bool require_fit) {
  bool negative = *begin == '-';
  if (negative) ++begin;
  char digits[40];
  int n = 0;
  const char* p = begin;
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.') digits[n++] = *p;
  // Tested before anything is appended, so on false `out` is unchanged and the caller can try
  // another form.
  if (require_fit && n > precision) return false;
  int exp = 0;
  // std::from_chars accepts a minus sign but not a plus, so the plus of "e+07" has to be stepped
  // over.
  std::from_chars(p + 1 + (p[1] == '+'), end, exp);
  while (n > 1 && digits[n - 1] == '0') --n;
  AppendGeneral(out, negative, std::string_view(digits, n), exp, precision);
  return true;
}

// Handles the values that have no digits and exponent to lay out, and returns false for the rest.
// Negative zero compares equal to zero and comes out as 0, without its sign.
bool AppendSpecial(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
  } else if (std::isinf(value)) {
    out += value > 0 ? "Infinity" : "-Infinity";
  } else if (value == 0) {
    out += '0';
  } else {
    return false;
  }
  return true;
}

}  // namespace

void LuaTextWriter::AppendReal32(std::string& out, float value) {
  if (AppendSpecial(out, value)) return;
  char buf[48];
  // Six decimals after the leading digit make seven significant ones, already rounded by to_chars.
  // 16777216 becomes 1.677722e+07 and, its exponent not being below 7, ends as 1.677722E+07.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 6);
  AppendScientific(out, buf, r.ptr, 7, false);
}

void LuaTextWriter::AppendReal64(std::string& out, double value) {
  if (AppendSpecial(out, value)) return;
  // Whole numbers below 1e15 have at most 15 digits, so they are exact in the general form and fit
  // int64_t; the bound also keeps the cast defined.
  if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(value)).ptr);
    return;
  }
  // A shortest round-trip text of at most 15 digits is also the value rounded
  // to 15 digits; only longer ones need the (slower) fixed-precision form.
  char buf[48];
  const double magnitude = std::fabs(value);
  // Inside this range the general form is fixed notation, so the text can be used as it stands.
  // The bounds also keep it within `buf`: 1e300 in fixed notation would take 301 characters.
  if (magnitude >= 1e-4 && magnitude < 1e15) {
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    int significant = 0;
    bool leading = true;
    for (const char* p = buf; p < r.ptr; ++p) {
      // Skips the sign, the point and the zeros before the first significant digit, so 0.00012
      // counts as two digits.
      if (*p < '0' || *p > '9' || (leading && *p == '0')) continue;
      leading = false;
      ++significant;
    }
    if (significant <= 15) {
      out.append(buf, r.ptr);
      return;
    }
  }
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  if (AppendScientific(out, buf, r.ptr, 15, true)) return;
  // Reached when the shortest text needs 16 or 17 digits. 0.30000000000000004 is rounded here to
  // 3.00000000000000e-01 and written as 0.3.
  r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  AppendScientific(out, buf, r.ptr, 15, false);
}

void LuaTextWriter::WriteBreak(bool comma, int level) {
  // The comma that ends an entry, the line end and the next line's
  // indentation go in one append: the writer's inner loop.
  static const std::string line = ",\r\n" + std::string(kMaxDepth * PADDING_N, ' ');
  // Without the comma the copy starts one character later and is one shorter. At level 2 with a
  // comma it takes 3 + 4 = 7 characters. `level` must not exceed kMaxDepth, the length `line` is
  // built for; WriteObjectOpen enforces that.
  m_Buffer.append(line.data() + (comma ? 0 : 1), (comma ? 3 : 2) + static_cast<size_t>(level) * PADDING_N);
}

void LuaTextWriter::WriteTableEnd(bool any) {
  // Lowered before the break, so the brace lines up with the line that opened the table.
  --m_Level;
  WriteBreak(any, m_Level);
  m_Buffer += '}';
}

template <class T>
void LuaTextWriter::WriteInteger(T v) {
  char buf[24];
  m_Buffer.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
  if (!point_on_wide_integers_) return;
  bool wide;
  // Signed and unsigned types are compared separately, because a uint64_t above INT64_MAX would
  // turn negative in an int64_t and be misjudged.
  if constexpr (std::is_signed_v<T>) wide = static_cast<int64_t>(v) > INT32_MAX || static_cast<int64_t>(v) < INT32_MIN;
  else wide = static_cast<uint64_t>(v) > static_cast<uint64_t>(INT32_MAX);
  if (wide) m_Buffer += ".0";
}

void LuaTextWriter::PointOnWideInteger(size_t start) {
  const std::string_view text = std::string_view(m_Buffer).substr(start);
  // Text with a point or an exponent, and NaN or Infinity, already reads as something other than a
  // bare integer and is left alone.
  if (text.empty() || text.find_first_not_of("-0123456789") != std::string_view::npos) return;
  int32_t v;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars reports an out-of-range result for what int32_t cannot hold: 2147483647 stays as it
  // is, 2147483648 becomes 2147483648.0.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) m_Buffer += ".0";
}

void LuaTextWriter::RoundTripDouble(size_t start, double v) {
  if (!std::isfinite(v)) return;
  const char* begin = m_Buffer.data() + start;
  const char* end = m_Buffer.data() + m_Buffer.size();
  double back = 0;
  const auto r = std::from_chars(begin, end, back);
  // The largest double fails this test through `ec`, since its 15-digit text lies beyond the
  // double range. 0.30000000000000004 fails through `back`, since its text 0.3 reads as a
  // different number.
  if (r.ec == std::errc() && r.ptr == end && back == v) return;
  // The shortest digits that read back, in the same general form.
  char buf[48];
  const auto shortest = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  // Drops only this number's text; `begin` and `end` point into the buffer and must not be used
  // from here on.
  m_Buffer.resize(start);
  AppendScientific(m_Buffer, buf, shortest.ptr, 15, false);
}

// Returns a copy and keeps the buffer, so a second Write on the same writer continues right behind
// the first text, with no separator.
std::string LuaTextWriter::Write(const DynamicValue& value) {
  WriteObject(value);
  return m_Buffer;
}

void LuaTextWriter::WriteChar(char c) {
  m_Buffer += '\'';
  m_Buffer += c;
  m_Buffer += '\'';
}

void LuaTextWriter::WriteString(std::string_view value) {
  m_Buffer += '"';
  m_Buffer += value;
  m_Buffer += '"';
}

void LuaTextWriter::WriteEnum(const TypeInfo* type, int64_t value) {
  m_Buffer += type->Name();
  m_Buffer += '.';
  if (const EnumEntry* entry = type->FindEnumEntry(value)) m_Buffer += entry->name;
  else WriteInteger(value);  // a value without a name shows its number, as the engine's own text does
}

// There is no default case: a kind added to ValueKind without a case here would write nothing,
// leaving an entry without its value.
void LuaTextWriter::WriteObject(const DynamicValue& value) {
  switch (value.Kind()) {
    case ValueKind::None: return WriteNil();
    case ValueKind::Enum: return WriteEnum(value.EnumType(), value.EnumValue());
    case ValueKind::Map: return WriteMapping(value);
    case ValueKind::Array:
    case ValueKind::List: return WriteArray(value);
    case ValueKind::Bool: return WriteBool(value.GetScalar<bool>());
    case ValueKind::Int8: return WriteInteger(value.GetScalar<int8_t>());
    case ValueKind::UInt8: return WriteInteger(value.GetScalar<uint8_t>());
    case ValueKind::Int16: return WriteInteger(value.GetScalar<int16_t>());
    case ValueKind::UInt16: return WriteInteger(value.GetScalar<uint16_t>());
    case ValueKind::Int32: return WriteInteger(value.GetScalar<int32_t>());
    case ValueKind::UInt32: return WriteInteger(value.GetScalar<uint32_t>());
    case ValueKind::Int64: return WriteInteger(value.GetScalar<int64_t>());
    case ValueKind::UInt64: return WriteInteger(value.GetScalar<uint64_t>());
    case ValueKind::Float: return WriteReal32(value.GetScalar<float>());
    case ValueKind::Double: return WriteReal64(value.GetScalar<double>());
    case ValueKind::String: return WriteString(value.AsString());
    case ValueKind::Record: return WriteUserObject(value.RecordType(), value.RecordData());
  }
}

void LuaTextWriter::WriteMapping(const DynamicValue& map) {
  WriteObjectOpen();
  bool any = false;
  for (const MapEntry& entry : map.Entries()) {
    // Each break ends the previous entry, so the first passes false and the last entry's comma is
    // left to WriteTableEnd.
    WriteBreak(any, m_Level);
    any = true;
    m_Buffer += '[';
    WriteObject(entry.key);
    m_Buffer += "] = ";
    WriteObject(entry.value);
  }
  WriteTableEnd(any);
}

void LuaTextWriter::WriteArray(const DynamicValue& sequence) {
  WriteObjectOpen();
  bool any = false;
  for (const DynamicValue& item : sequence.Items()) {
    WriteBreak(any, m_Level);
    any = true;
    WriteObject(item);
  }
  WriteTableEnd(any);
}

// The casts are unchecked, so `object` must point to data of exactly the kind `type` describes.
// Nullable and Pointer add no table of their own: they write what they hold, or nil when empty.
void LuaTextWriter::WriteObject(const TypeInfo* type, const void* object) {
  switch (type->Kind()) {
    case TypeKind::Object: return WriteObject(*static_cast<const DynamicValue*>(object));
    case TypeKind::Bool: return WriteBool(*static_cast<const bool*>(object));
    case TypeKind::Int8: return WriteInteger(*static_cast<const int8_t*>(object));
    case TypeKind::UInt8: return WriteInteger(*static_cast<const uint8_t*>(object));
    case TypeKind::Int16: return WriteInteger(*static_cast<const int16_t*>(object));
    case TypeKind::UInt16: return WriteInteger(*static_cast<const uint16_t*>(object));
    case TypeKind::Int32: return WriteInteger(*static_cast<const int32_t*>(object));
    case TypeKind::UInt32: return WriteInteger(*static_cast<const uint32_t*>(object));
    case TypeKind::Int64: return WriteInteger(*static_cast<const int64_t*>(object));
    case TypeKind::UInt64: return WriteInteger(*static_cast<const uint64_t*>(object));
    case TypeKind::Float: return WriteReal32(*static_cast<const float*>(object));
    case TypeKind::Double: return WriteReal64(*static_cast<const double*>(object));
    case TypeKind::String: return WriteString(*static_cast<const std::string*>(object));
    case TypeKind::Enum: return WriteEnum(type, type->GetEnumInteger(object));
    case TypeKind::Array:
    case TypeKind::List: {
      const TypeInfo* element = type->ElementType();
      WriteObjectOpen();
      bool any = false;
      type->ForEachElement(object, [&](const void* e) {
        WriteBreak(any, m_Level);
        any = true;
        WriteObject(element, e);
      });
      return WriteTableEnd(any);
    }
    case TypeKind::Map: {
      const TypeInfo* key = type->KeyType();
      const TypeInfo* value = type->ValueType();
      WriteObjectOpen();
      bool any = false;
      type->ForEachEntry(object, [&](const void* k, const void* v) {
        WriteBreak(any, m_Level);
        any = true;
        m_Buffer += '[';
        WriteObject(key, k);
        m_Buffer += "] = ";
        WriteObject(value, v);
      });
      return WriteTableEnd(any);
    }
    case TypeKind::Record: return WriteUserObject(type, object);
    case TypeKind::Nullable:
      if (const void* held = type->NullableValue(object)) return WriteObject(type->ElementType(), held);
      return WriteNil();
    case TypeKind::Pointer: {
      TypeInfo::Pointee p = type->PointeeOf(object);
      if (!p.object) return WriteNil();
      // Uses the type PointeeOf reports with the object, not the pointer's declared element type.
      return WriteObject(p.type, p.object);
    }
  }
}

void LuaTextWriter::WriteUserObject(const TypeInfo* type, const void* object) {
  // Must come before the table is opened, since a constructor form replaces the whole table.
  if (WriteConstructor(type, object)) return;
  WriteObjectOpen();
  WriteNewLine();
  for (const FieldInfo& field : type->Fields()) {
    if (!field.is_public || field.is_static) continue;
    PaddingWhiteSpace();
    m_Buffer += "[\"";
    m_Buffer += field.name;
    m_Buffer += "\"] = ";
    WriteObject(field.type, field.Address(object));
    // Every field ends its own line, the last one included, which is why the table is closed with
    // WriteObjectClose; WriteTableEnd would add another break.
    m_Buffer += ",\r\n";
  }
  WriteObjectClose();
}

namespace {

// Calls AppendReal32 directly, so components keep at most seven digits whatever the writer's
// settings: 0.1 and 10000000 give (0.1, 1E+07).
void AppendFloats(std::string& out, const char* name, std::initializer_list<float> values) {
  out += name;
  out += '(';
  bool first = true;
  for (float v : values) {
    if (!first) out += ", ";
    first = false;
    LuaTextWriter::AppendReal32(out, v);
  }
  out += ')';
}

using ConstructorWriter = void (*)(std::string&, const void*);

// An unchecked cast; WriteConstructor has matched the type before a form's writer runs.
template <class T>
const T& As(const void* p) {
  return *static_cast<const T*>(p);
}

struct ConstructorForm {
  const TypeInfo* type;
  ConstructorWriter write;
};

// Built on the first call and then shared. The lambdas capture nothing, which lets them convert to
// plain function pointers.
const std::vector<ConstructorForm>& ConstructorForms() {
  static const std::vector<ConstructorForm> forms = {
      {TypeOf<Color>(),
       [](std::string& o, const void* p) {
         const Color& c = As<Color>(p);
         AppendFloats(o, "Color", {c.r, c.g, c.b, c.a});
       }},
      {TypeOf<Color32>(),
       [](std::string& o, const void* p) {
         const Color32& c = As<Color32>(p);
         o += "Color32(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
              std::to_string(c.a) + ")";
       }},
      {TypeOf<Rect>(),
       [](std::string& o, const void* p) {
         const Rect& r = As<Rect>(p);
         AppendFloats(o, "Rect", {r.x, r.y, r.width, r.height});
       }},
      {TypeOf<Bounds>(),
       [](std::string& o, const void* p) {
         const Bounds& b = As<Bounds>(p);
         // Bounds are written as two corners, the minimum before the maximum.
         Vector3 lo = b.min(), hi = b.max();
         AppendFloats(o, "Bounds", {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z});
       }},
      {TypeOf<Plane>(),
       [](std::string& o, const void* p) {
         const Plane& pl = As<Plane>(p);
         AppendFloats(o, "Plane", {pl.normal.x, pl.normal.y, pl.normal.z, pl.distance});
       }},
      {TypeOf<Ray>(),
       [](std::string& o, const void* p) {
         const Ray& r = As<Ray>(p);
         AppendFloats(o, "Ray", {r.origin.x, r.origin.y, r.origin.z, r.direction.x, r.direction.y, r.direction.z});
       }},
      {TypeOf<Ray2D>(),
       [](std::string& o, const void* p) {
         const Ray2D& r = As<Ray2D>(p);
         AppendFloats(o, "Ray2D", {r.origin.x, r.origin.y, r.direction.x, r.direction.y});
       }},
      {TypeOf<Vector2>(),
       [](std::string& o, const void* p) {
         const Vector2& v = As<Vector2>(p);
         AppendFloats(o, "Vector2", {v.x, v.y});
       }},
      {TypeOf<Vector3>(),
       [](std::string& o, const void* p) {
         const Vector3& v = As<Vector3>(p);
         AppendFloats(o, "Vector3", {v.x, v.y, v.z});
       }},
      {TypeOf<Vector4>(),
       [](std::string& o, const void* p) {
         const Vector4& v = As<Vector4>(p);
         AppendFloats(o, "Vector4", {v.x, v.y, v.z, v.w});
       }},
      {TypeOf<Quaternion>(),
       [](std::string& o, const void* p) {
         const Quaternion& q = As<Quaternion>(p);
         AppendFloats(o, "Quaternion", {q.x, q.y, q.z, q.w});
       }},
      {TypeOf<Matrix4x4>(),
       [](std::string& o, const void* p) {
         const Matrix4x4& m = As<Matrix4x4>(p);
         // The constructor name is Matrix4, not the type's own name, and the second index runs
         // fastest.
         AppendFloats(o, "Matrix4", {m(0, 0), m(0, 1), m(0, 2), m(0, 3), m(1, 0), m(1, 1), m(1, 2), m(1, 3),
                                     m(2, 0), m(2, 1), m(2, 2), m(2, 3), m(3, 0), m(3, 1), m(3, 2), m(3, 3)});
       }},
  };
  return forms;
}

}  // namespace

// Types are matched by the address of their TypeInfo. On false nothing has been written, so the
// caller can still open a table.
bool LuaTextWriter::WriteConstructor(const TypeInfo* type, const void* object) {
  if (!type->IsValueType()) return false;
  for (const ConstructorForm& form : ConstructorForms()) {
    if (form.type == type) {
      form.write(m_Buffer, object);
      return true;
    }
  }
  return false;
}

}  // namespace corvid
