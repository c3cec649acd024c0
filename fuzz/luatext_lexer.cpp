// Arbitrary text through the Lua-table lexer: every token, to the end, with
// the read position always inside the text and always moving.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "formats/luatext/lua_lexer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  corvid::LuaLexer lexer(text);
  size_t last = 0;
  for (;;) {
    corvid::LuaToken token = lexer.Next();
    if (lexer.GetOffset() > size) std::abort();
    std::string_view s = lexer.GetLastString();
    if (!s.empty() && (s.data() < text.data() || s.data() + s.size() > text.data() + size)) std::abort();
    if (token == corvid::LuaToken::TK_EOF) break;
    if (lexer.GetOffset() <= last) std::abort();  // every token consumes text
    last = lexer.GetOffset();
  }
  return 0;
}
