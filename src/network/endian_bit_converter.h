#pragma once
// Byte-order converters for the game-server framing and for scripts that pack
// numbers themselves. Stateless; the subclasses supply the 16-, 32- and 64-bit
// primitives and the base class builds every other width and type on them.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/data/error.h"

namespace corvid {

using Bytes = std::vector<uint8_t>;

// Thrown when a byte array argument is missing (a null pointer).
class ArgumentNullError : public Error {
 public:
  explicit ArgumentNullError(const std::string& param_name);
  const std::string& ParamName() const { return param_name_; }

 private:
  std::string param_name_;
};

// Thrown when a start index leaves too few bytes in the array.
class ArgumentOutOfRangeError : public Error {
 public:
  explicit ArgumentOutOfRangeError(const std::string& param_name);
  const std::string& ParamName() const { return param_name_; }

 private:
  std::string param_name_;
};

namespace Endian {

// Four bytes seen either as a 32-bit integer or as an IEEE-754 single; no
// numeric conversion ever happens between the two views.
class SingleConverter {
 public:
  explicit SingleConverter(int32_t value);
  explicit SingleConverter(float value);
  int32_t GetIntValue() const { return int_value_; }
  float GetFloatValue() const;

 private:
  int32_t int_value_;
};

class EndianBitConverter {
 public:
  virtual ~EndianBitConverter() = default;

  // A new converter of that byte order on every call.
  static std::unique_ptr<EndianBitConverter> LittleEndian();
  static std::unique_ptr<EndianBitConverter> BigEndian();

  virtual bool IsLittleEndian() const = 0;

  virtual Bytes GetBytes(int16_t value) const = 0;
  virtual Bytes GetBytes(int32_t value) const = 0;
  virtual Bytes GetBytes(int64_t value) const = 0;
  Bytes GetBytes(bool value) const;
  Bytes GetBytes(char16_t value) const;
  Bytes GetBytes(uint16_t value) const;
  Bytes GetBytes(uint32_t value) const;
  Bytes GetBytes(float value) const;
  Bytes GetBytes(uint64_t value) const;
  Bytes GetBytes(double value) const;

  // `value` may be null: that raises ArgumentNullError("value"). A start index
  // that is negative or leaves fewer than the type's bytes raises
  // ArgumentOutOfRangeError("value").
  virtual int16_t ToInt16(const Bytes* value, int startIndex) const = 0;
  virtual int32_t ToInt32(const Bytes* value, int startIndex) const = 0;
  virtual int64_t ToInt64(const Bytes* value, int startIndex) const = 0;
  bool ToBoolean(const Bytes* value, int startIndex) const;
  char16_t ToChar(const Bytes* value, int startIndex) const;
  uint16_t ToUInt16(const Bytes* value, int startIndex) const;
  uint32_t ToUInt32(const Bytes* value, int startIndex) const;
  float ToSingle(const Bytes* value, int startIndex) const;
  uint64_t ToUInt64(const Bytes* value, int startIndex) const;
  double ToDouble(const Bytes* value, int startIndex) const;

  // Reference forms of the same reads, for callers that always have an array.
  int16_t ToInt16(const Bytes& value, int startIndex) const { return ToInt16(&value, startIndex); }
  int32_t ToInt32(const Bytes& value, int startIndex) const { return ToInt32(&value, startIndex); }
  int64_t ToInt64(const Bytes& value, int startIndex) const { return ToInt64(&value, startIndex); }
  bool ToBoolean(const Bytes& value, int startIndex) const { return ToBoolean(&value, startIndex); }
  char16_t ToChar(const Bytes& value, int startIndex) const { return ToChar(&value, startIndex); }
  uint16_t ToUInt16(const Bytes& value, int startIndex) const { return ToUInt16(&value, startIndex); }
  uint32_t ToUInt32(const Bytes& value, int startIndex) const { return ToUInt32(&value, startIndex); }
  float ToSingle(const Bytes& value, int startIndex) const { return ToSingle(&value, startIndex); }
  uint64_t ToUInt64(const Bytes& value, int startIndex) const { return ToUInt64(&value, startIndex); }
  double ToDouble(const Bytes& value, int startIndex) const { return ToDouble(&value, startIndex); }

  static void CheckArguments(const Bytes* value, int startIndex, int byteLength);
};

// The 16-, 32- and 64-bit primitives in one byte order.
template <bool kLittle>
class OrderedBitConverter : public EndianBitConverter {
 public:
  using EndianBitConverter::GetBytes;
  using EndianBitConverter::ToInt16;
  using EndianBitConverter::ToInt32;
  using EndianBitConverter::ToInt64;
  bool IsLittleEndian() const override { return kLittle; }
  Bytes GetBytes(int16_t value) const override { return Pack(static_cast<uint16_t>(value), 2); }
  Bytes GetBytes(int32_t value) const override { return Pack(static_cast<uint32_t>(value), 4); }
  Bytes GetBytes(int64_t value) const override { return Pack(static_cast<uint64_t>(value), 8); }
  int16_t ToInt16(const Bytes* value, int startIndex) const override {
    return static_cast<int16_t>(Unpack(value, startIndex, 2));
  }
  int32_t ToInt32(const Bytes* value, int startIndex) const override {
    return static_cast<int32_t>(Unpack(value, startIndex, 4));
  }
  int64_t ToInt64(const Bytes* value, int startIndex) const override {
    return static_cast<int64_t>(Unpack(value, startIndex, 8));
  }

 private:
  static Bytes Pack(uint64_t bits, int width) {
    Bytes out(width);
    for (int i = 0; i < width; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * (kLittle ? i : width - 1 - i)));
    return out;
  }
  static uint64_t Unpack(const Bytes* value, int startIndex, int width) {
    CheckArguments(value, startIndex, width);
    uint64_t bits = 0;
    for (int i = 0; i < width; ++i)
      bits |= static_cast<uint64_t>((*value)[startIndex + i]) << (8 * (kLittle ? i : width - 1 - i));
    return bits;
  }
};

// Most significant byte first.
class BigEndianBitConverter final : public OrderedBitConverter<false> {};

// Least significant byte first.
class LittleEndianBitConverter final : public OrderedBitConverter<true> {};

}  // namespace Endian
}  // namespace corvid
