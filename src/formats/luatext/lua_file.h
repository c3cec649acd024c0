#pragma once
// One-call entries to the Lua-table text: SaveTo writes a value with a new
// writer, RestoreFrom reads one with a new reader (LuaTextError on text that
// cannot be read).
#include <string>
#include <string_view>

#include "formats/luatext/lua_text_reader.h"
#include "formats/luatext/lua_text_writer.h"

namespace corvid {

class LuaFile {
 public:
  template <class T>
  static std::string SaveTo(const T& value) {
    LuaTextWriter writer;
    return writer.Write(value);
  }
  template <class T>
  static T RestoreFrom(std::string_view content) {
    LuaTextReader reader(content);
    return reader.Read<T>();
  }
  // Without a type: maps, arrays, doubles, booleans and strings.
  static DynamicValue RestoreFrom(std::string_view content) {
    LuaTextReader reader(content);
    return reader.Read();
  }
};

}  // namespace corvid
