#pragma once
// Writes values as Lua-table text: nil, booleans, integers, real numbers in
// the general number form, strings between double quotes (unescaped), enum
// values as Type.Value, mappings and sequences as indented tables that end
// every entry with a comma, the engine value types in constructor form
// (Vector3(1, 2.5, -3)) and any other record as a table of its public
// instance fields in declaration order. Lines end with CR LF; each level
// indents two spaces.
//
// Writes either a DynamicValue tree or registered C++ data directly (no
// boxing). One writer per thread; Write appends to the writer's buffer.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/data/dynamic_value.h"
#include "platform/data/reflection.h"

namespace corvid {

class LuaTextWriter {
 public:
  static constexpr int PADDING_N = 2;
  // Deeper tables throw std::length_error (a value that contains itself).
  static constexpr int kMaxDepth = 1000;

  LuaTextWriter() = default;

  // The lexer reads a number without a point or exponent as a 32-bit
  // integer, so an integral value outside that range written as bare digits
  // does not read back. With this set such values get a ".0" (read as the
  // same double); without it the writer keeps its plain decimal form.
  void SetPointOnWideIntegers(bool on) { point_on_wide_integers_ = on; }
  // The general form carries 15 significant digits, which does not bring
  // every double back (1.7976931348623157e308 would round past the largest
  // double). With this set a double whose 15-digit text reads back as another
  // number is written with as many digits as it takes (17 at most).
  void SetRoundTripDoubles(bool on) { round_trip_doubles_ = on; }

  // WriteObject(value), then the whole text written so far.
  std::string Write(const DynamicValue& value);
  template <class T>
  std::string Write(const T& value) {
    if constexpr (std::is_same_v<T, DynamicValue>) return Write(static_cast<const DynamicValue&>(value));
    WriteObject(TypeOf<T>(), &value);
    return m_Buffer;
  }

  void WriteObject(const DynamicValue& value);
  // C++ data of a registered type.
  void WriteObject(const TypeInfo* type, const void* object);

  void WriteNil() { m_Buffer += "nil"; }
  void WriteBool(bool value) { m_Buffer += value ? "true" : "false"; }
  // "Type.Value" with the enum type's simple name.
  void WriteEnum(const TypeInfo* type, int64_t value);
  void WriteString(std::string_view value);
  void WriteMapping(const DynamicValue& map);
  void WriteArray(const DynamicValue& sequence);
  void WriteUserObject(const TypeInfo* type, const void* object);

  void WriteInt8(int8_t v) { WriteInteger(v); }
  void WriteInt16(int16_t v) { WriteInteger(v); }
  void WriteInt32(int32_t v) { WriteInteger(v); }
  void WriteInt64(int64_t v) { WriteInteger(v); }
  void WriteUInt8(uint8_t v) { WriteInteger(v); }
  void WriteUInt16(uint16_t v) { WriteInteger(v); }
  void WriteUInt32(uint32_t v) { WriteInteger(v); }
  void WriteUInt64(uint64_t v) { WriteInteger(v); }
  void WriteReal32(float v) { AppendReal32(m_Buffer, v); }
  void WriteReal64(double v) {
    const size_t start = m_Buffer.size();
    AppendReal64(m_Buffer, v);
    if (round_trip_doubles_) RoundTripDouble(start, v);
    if (point_on_wide_integers_) PointOnWideInteger(start);
  }
  void WriteChar(char c);

  void WriteObjectOpen() {
    if (m_Level >= kMaxDepth) throw std::length_error("Lua-table text nested deeper than 1000 levels");
    m_Buffer += '{';
    ++m_Level;
  }
  void WriteObjectClose() {
    --m_Level;
    PaddingWhiteSpace();
    m_Buffer += '}';
  }
  void WriteNewLine() { m_Buffer += "\r\n"; }
  void PaddingWhiteSpace() { m_Buffer.append(static_cast<size_t>(m_Level) * PADDING_N, ' '); }
  void WriteWhiteSpace() { m_Buffer += ' '; }
  void WriteAssign() { m_Buffer += '='; }
  void WriteComma() { m_Buffer += ','; }
  void WriteColon() { m_Buffer += ':'; }
  void WriteSemiColon() { m_Buffer += ';'; }
  void WriteSquareBracketLeft() { m_Buffer += '['; }
  void WriteSquareBracketRight() { m_Buffer += ']'; }

  const std::string& Text() const { return m_Buffer; }
  std::string TakeText() { return std::move(m_Buffer); }
  void Reserve(size_t bytes) { m_Buffer.reserve(bytes); }

  // The general number form: at most 7 (single) or 15 (double) significant
  // digits without trailing zeros; fixed notation for decimal exponents above
  // -5 and below 7 (15), otherwise d.dddE+XX.
  static void AppendReal32(std::string& out, float value);
  static void AppendReal64(std::string& out, double value);

 private:
  template <class T>
  void WriteInteger(T v);
  // Adds ".0" to the bare digits from `start` when they leave the 32-bit range.
  void PointOnWideInteger(size_t start);
  // Rewrites the text of `v` from `start` with enough digits when it does not read back as `v`.
  void RoundTripDouble(size_t start, double v);
  // [","] line end, indentation of `level`.
  void WriteBreak(bool comma, int level);
  // Closes a mapping or sequence; `any`: it had entries (the last needs its comma).
  void WriteTableEnd(bool any);
  // A value type with a constructor form; false for other records.
  bool WriteConstructor(const TypeInfo* type, const void* object);

  std::string m_Buffer;
  int m_Level = 0;
  bool point_on_wide_integers_ = false;
  bool round_trip_doubles_ = false;
};

}  // namespace corvid
