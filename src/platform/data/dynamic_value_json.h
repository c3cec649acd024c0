#pragma once
// Dynamic values to and from the JSON facade. Objects become maps with string
// keys in member order, arrays arrays of values, integers 32-bit when they
// fit (else 64-bit), other numbers doubles, null none. Written back, doubles
// that hold a whole number below 2^53 are written as integers, records as
// objects of their public fields, enum values as "Type.Value" text.
#include <stdexcept>

#include "platform/data/dynamic_value.h"
#include "platform/data/json_document.h"

namespace corvid {

// Values nested deeper than this are refused (std::length_error).
constexpr int kMaxJsonValueDepth = 512;

DynamicValue DynamicFromJson(JsonView value);
// Map keys must be strings (CastError otherwise).
void WriteDynamicJson(JsonWriter& writer, const DynamicValue& value);

}  // namespace corvid
