/*
 * Builds the error text for a JSON value of the wrong kind.
 */
#include "boot/json.h"

namespace corvid::json_detail {

void TypeError(std::string_view expected, JsonView value) {
  // Indexed by value.Type(), so the order must follow that enumeration.
  static const char* const kNames[] = {"missing", "null", "a boolean", "a number", "a string", "an array", "an object"};
  throw JsonTypeError("expected " + std::string(expected) + ", found " +
                      kNames[static_cast<int>(value.Type())] + " " + value.ToString());
}

}  // namespace corvid::json_detail
