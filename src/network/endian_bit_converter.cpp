/*
 * Turns numbers into byte arrays and back in a chosen byte order. Each type that isn't a signed
 * 16-, 32- or 64-bit integer is recast to the signed integer of its width and passed to that
 * virtual overload, so only OrderedBitConverter deals with byte order. Bool is handled here, since
 * one byte has no order. Every read passes CheckArguments, directly or through the subclass's
 * Unpack, before it touches the array.
 */
#include "network/endian_bit_converter.h"

#include <bit>

namespace corvid {

ArgumentNullError::ArgumentNullError(const std::string& param_name)
    : Error("Value cannot be null. (Parameter '" + param_name + "')"),
      param_name_(param_name) {}

ArgumentOutOfRangeError::ArgumentOutOfRangeError(const std::string& param_name)
    : Error("Specified argument was out of the range of valid values. (Parameter '" +
               param_name + "')"),
      param_name_(param_name) {}

namespace Endian {

SingleConverter::SingleConverter(int32_t value) : int_value_(value) {}
// bit_cast keeps the bit pattern, so 1.0f is held as 0x3F800000, not as 1.
SingleConverter::SingleConverter(float value) : int_value_(std::bit_cast<int32_t>(value)) {}
float SingleConverter::GetFloatValue() const { return std::bit_cast<float>(int_value_); }

std::unique_ptr<EndianBitConverter> EndianBitConverter::LittleEndian() {
  return std::make_unique<LittleEndianBitConverter>();
}
std::unique_ptr<EndianBitConverter> EndianBitConverter::BigEndian() {
  return std::make_unique<BigEndianBitConverter>();
}

// For 4 bytes out of a 5-byte array, last_start is 1, so 0 and 1 pass and 2 throws. The null test
// comes first because size() is read through the pointer.
void EndianBitConverter::CheckArguments(const Bytes* value, int startIndex, int byteLength) {
  if (value == nullptr) throw ArgumentNullError("value");
  // Signed arithmetic on purpose: an array shorter than byteLength leaves no valid index.
  const int64_t last_start = static_cast<int64_t>(value->size()) - byteLength;
  if (startIndex < 0 || startIndex > last_start) throw ArgumentOutOfRangeError("value");
}

Bytes EndianBitConverter::GetBytes(bool value) const { return Bytes{static_cast<uint8_t>(value ? 1 : 0)}; }
// The cast may turn the value negative but keeps its 16 bits: 0xFFFE becomes -2 and still packs as
// FF FE in big-endian order.
Bytes EndianBitConverter::GetBytes(char16_t value) const { return GetBytes(static_cast<int16_t>(value)); }
Bytes EndianBitConverter::GetBytes(uint16_t value) const { return GetBytes(static_cast<int16_t>(value)); }
Bytes EndianBitConverter::GetBytes(uint32_t value) const { return GetBytes(static_cast<int32_t>(value)); }
Bytes EndianBitConverter::GetBytes(float value) const { return GetBytes(SingleConverter(value).GetIntValue()); }
Bytes EndianBitConverter::GetBytes(uint64_t value) const { return GetBytes(static_cast<int64_t>(value)); }
Bytes EndianBitConverter::GetBytes(double value) const {
  return GetBytes(std::bit_cast<int64_t>(value));
}

bool EndianBitConverter::ToBoolean(const Bytes* value, int startIndex) const {
  CheckArguments(value, startIndex, 1);
  return (*value)[startIndex] != 0;
}
char16_t EndianBitConverter::ToChar(const Bytes* value, int startIndex) const {
  return static_cast<char16_t>(ToInt16(value, startIndex));
}
uint16_t EndianBitConverter::ToUInt16(const Bytes* value, int startIndex) const {
  return static_cast<uint16_t>(ToInt16(value, startIndex));
}
// Casting back undoes the sign: bytes FF FF FF FE read big-endian give -2, then 4294967294.
uint32_t EndianBitConverter::ToUInt32(const Bytes* value, int startIndex) const {
  return static_cast<uint32_t>(ToInt32(value, startIndex));
}
float EndianBitConverter::ToSingle(const Bytes* value, int startIndex) const {
  return SingleConverter(ToInt32(value, startIndex)).GetFloatValue();
}
uint64_t EndianBitConverter::ToUInt64(const Bytes* value, int startIndex) const {
  return static_cast<uint64_t>(ToInt64(value, startIndex));
}
double EndianBitConverter::ToDouble(const Bytes* value, int startIndex) const {
  return std::bit_cast<double>(ToInt64(value, startIndex));
}

}  // namespace Endian
}  // namespace corvid
