#pragma once
// LuaJIT bytecode in a fixed order. LuaJIT seeds its string hash anew in
// every state, and a dump writes the hash part of each table constant
// ({a = 1, b = 2}) in hash order, so one source compiled twice gives
// different bytes. A bundle built twice from the same content must give the
// same bytes, or a release with no change would make a non-empty patch.
#include <string>
#include <string_view>

#include "platform/data/error.h"

namespace corvid {

// `dump` (what lua_dump writes) with the key-value pairs of every table
// constant's hash part sorted by their encoded key; nothing else changes, and
// the chunk loads to the same functions and constants. A failure, with the
// reason, when `dump` is not LuaJIT bytecode of a form this reads.
Result<std::string> CanonicalBytecode(std::string_view dump);

}  // namespace corvid
