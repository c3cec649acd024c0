#pragma once
// JSON text to dynamic values and back, as the sheet conversion and Dbase see
// it: objects become maps from string to object, arrays become arrays of
// objects, numbers 32-bit integers when they fit, else 64-bit integers (or
// unsigned 64-bit above that), else doubles.
#include "platform/dynamic_value.h"
#include "platform/json_document.h"

namespace corvid {

// Raises std::runtime_error for values nested deeper than 512 levels.
DynamicValue JsonToValue(JsonView json);

// Writes a dynamic value as JSON: map keys as text (numbers in decimal), enums
// by name, records by their reflected fields, none as null.
void ValueToJson(JsonWriter& writer, const DynamicValue& value);

}  // namespace corvid
