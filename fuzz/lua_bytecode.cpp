// Arbitrary bytes as LuaJIT bytecode to put in a fixed order: refused or
// rewritten, never a read out of bounds. What it accepts keeps its size, and
// a second pass changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/lua/lua_bytecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const auto once = corvid::CanonicalBytecode(in);
  if (!once) return 0;
  if (once->size() != size) std::abort();
  const auto twice = corvid::CanonicalBytecode(*once);
  if (!twice || *twice != *once) std::abort();
  return 0;
}
