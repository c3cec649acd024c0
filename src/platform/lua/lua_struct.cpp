// struct: binary packing of Lua values by format string.
//   struct.pack(fmt, ...) -> string       struct.unpack(fmt, s [, pos]) -> values..., next pos
//   struct.size(fmt) -> bytes
// Format letters: '<' little, '>' big, '=' native endian; '!'[n] alignment;
// 'x' one zero byte; b/B char, h/H short, l/L long, T size_t, i/I[n] integer
// of n bytes (default int); f float, d double; s zero-terminated string;
// c[n] n bytes (c0 in pack: the whole string; in unpack: the length is the
// previous value unpacked); spaces ignored.
#include <lua.hpp>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/lua/lua_modules.h"

namespace {

// PutInteger's buffer has this size and values travel in a uint64_t, so OptSize must reject wider
// integers.
constexpr int kMaxIntSize = 8;

// Reading state that control letters change partway through a format; a change affects only the
// items after it. The starting align of 1 means no padding.
struct Header {
  bool little;
  size_t align;
};

// The first byte in memory of a 16-bit 1 is 1 only where the low byte comes first.
bool NativeLittle() {
  const uint16_t one = 1;
  return *reinterpret_cast<const uint8_t*>(&one) == 1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Moves *fmt past the digits it reads; with no digit there, returns def and leaves *fmt alone.
size_t GetNum(const char** fmt, size_t def) {
  if (!IsDigit(**fmt)) return def;
  size_t a = 0;
  do {
    a = a * 10 + static_cast<size_t>(*((*fmt)++) - '0');
    if (a > (1u << 30)) break;  // absurd sizes are caught by the caller
  } while (IsDigit(**fmt));
  return a;
}

// Size of the item `opt` (already consumed from fmt), reading its count.
size_t OptSize(lua_State* L, char opt, const char** fmt) {
  // Control letters and 's' get 0 from the default case, so Gap adds no padding before them.
  switch (opt) {
    case 'B': case 'b': return 1;
    case 'H': case 'h': return 2;
    case 'L': case 'l': return sizeof(long);
    case 'T': return sizeof(size_t);
    case 'f': return sizeof(float);
    case 'd': return sizeof(double);
    case 'x': return 1;
    case 'c': return GetNum(fmt, 1);
    case 'i': case 'I': {
      const size_t sz = GetNum(fmt, sizeof(int));
      // luaL_error does not return, so a size that gets past both checks is 1 to 8.
      if (sz == 0) luaL_error(L, "integral size 0 is not a size");
      if (sz > kMaxIntSize) luaL_error(L, "integral size %d is larger than limit of %d", int(sz), kMaxIntSize);
      return sz;
    }
    default: return 0;
  }
}

// Padding that brings offset len to a multiple of size, capped at the alignment. Size 4, align 8,
// len 5: 5 & 3 is 1, 4 - 1 gives 3 bytes. At len 8 the outer mask turns a full 4 into 0.
size_t Gap(const Header& h, size_t size, size_t len) {
  if (size > h.align) size = h.align;
  if (size <= 1) return 0;
  return (size - (len & (size - 1))) & (size - 1);
}

void ControlOpt(lua_State* L, int opt, const char** fmt, Header* h) {
  switch (opt) {
    case ' ': return;
    case '>': h->little = false; return;
    case '<': h->little = true; return;
    case '=': h->little = NativeLittle(); return;
    case '!': {
      const size_t a = GetNum(fmt, 8);
      // a & (a - 1) clears the lowest set bit, so only powers of two leave 0: 8 & 7 is 0, 12 & 11
      // is 8. Zero would pass too, hence its own test.
      if (a == 0 || (a & (a - 1)) != 0) luaL_error(L, "alignment %d is not a power of 2", int(a));
      h->align = a;
      return;
    }
    default: luaL_error(L, "invalid format option '%c'", opt);
  }
}

// Takes bytes from the low end and fills the buffer from the front or the back: 0x0102 in two
// bytes is 02 01 little, 01 02 big. Bits above size are dropped, so 300 packed as one byte becomes
// 44.
void PutInteger(std::string& b, uint64_t v, bool little, size_t size) {
  char buf[kMaxIntSize];
  for (size_t i = 0; i < size; ++i) {
    buf[little ? i : size - 1 - i] = static_cast<char>(v & 0xff);
    v >>= 8;
  }
  b.append(buf, size);
}

uint64_t GetInteger(const char* p, bool little, bool is_signed, size_t size) {
  uint64_t v = 0;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t byte = static_cast<uint8_t>(p[little ? size - 1 - i : i]);
    v = (v << 8) | byte;
  }
  if (is_signed && size < 8) {
    // Sign extension: for the single byte 0xFE the sign bit is 0x80, and setting every bit above
    // the low eight gives -2 once cast to int64_t. Eight-byte values already fill v.
    const uint64_t sign = uint64_t{1} << (size * 8 - 1);
    if (v & sign) v |= ~((sign << 1) - 1);
  }
  return v;
}

template <class F>
void PutFloat(std::string& b, F value, bool little) {
  char buf[sizeof(F)];
  std::memcpy(buf, &value, sizeof(F));
  if (little != NativeLittle()) {
    // Reverses the bytes only when the requested order differs from the machine's.
    for (size_t i = 0; i < sizeof(F) / 2; ++i) std::swap(buf[i], buf[sizeof(F) - 1 - i]);
  }
  b.append(buf, sizeof(F));
}

template <class F>
F GetFloat(const char* p, bool little) {
  char buf[sizeof(F)];
  std::memcpy(buf, p, sizeof(F));
  if (little != NativeLittle()) {
    for (size_t i = 0; i < sizeof(F) / 2; ++i) std::swap(buf[i], buf[sizeof(F) - 1 - i]);
  }
  F v;
  // memcpy in both steps lets p sit at an unaligned offset of the data string.
  std::memcpy(&v, buf, sizeof(F));
  return v;
}

int Pack(lua_State* L) {
  const char* fmt = luaL_checkstring(L, 1);
  Header h{NativeLittle(), 1};
  int arg = 2;
  size_t total = 0;
  std::string out;
  while (*fmt != '\0') {
    const char opt = *fmt++;
    const size_t size = OptSize(L, opt, &fmt);
    // Padding is measured from the start of the output, so total must count every byte appended,
    // padding included.
    const size_t toalign = Gap(h, size, total);
    out.append(toalign, '\0');
    total += toalign;
    switch (opt) {
      case 'b': case 'B': case 'h': case 'H': case 'l': case 'L': case 'T': case 'i': case 'I': {
        const lua_Number n = luaL_checknumber(L, arg++);
        // NaN, infinities and values beyond 64 bits have no integer to convert to.
        if (!(n >= -9223372036854775808.0 && n < 18446744073709551616.0)) luaL_argerror(L, arg - 1, "integer overflow");
        // A negative double cannot be cast straight to an unsigned type with a defined result, so
        // it goes through int64_t; -1 becomes all one bits. Fractions are cut toward zero.
        const uint64_t v = n < 0 ? static_cast<uint64_t>(static_cast<int64_t>(n)) : static_cast<uint64_t>(n);
        PutInteger(out, v, h.little, size);
        break;
      }
      case 'x': out.push_back('\0'); break;
      case 'f': PutFloat<float>(out, static_cast<float>(luaL_checknumber(L, arg++)), h.little); break;
      case 'd': PutFloat<double>(out, luaL_checknumber(L, arg++), h.little); break;
      case 'c': case 's': {
        size_t l = 0;
        const char* s = luaL_checklstring(L, arg++, &l);
        size_t want = size;
        // c5 given "abcdefgh" writes "abcde", while c0 and 's' write the whole argument.
        if (opt == 's' || want == 0) want = l;
        if (l < want) luaL_argerror(L, arg - 1, "string too short");
        out.append(s, want);
        if (opt == 's') {
          out.push_back('\0');
          ++want;
        }
        total += want;
        // Strings have added their real length to total already; this skips the addition of size
        // below.
        continue;
      }
      default: ControlOpt(L, opt, &fmt, &h); continue;
    }
    total += size;
  }
  lua_pushlstring(L, out.data(), out.size());
  return 1;
}

int Unpack(lua_State* L) {
  const char* fmt = luaL_checkstring(L, 1);
  size_t ld = 0;
  const char* data = luaL_checklstring(L, 2, &ld);
  const lua_Number start = luaL_optnumber(L, 3, 1);
  if (start < 1) luaL_argerror(L, 3, "offset must be 1 or greater");
  size_t pos = static_cast<size_t>(start) - 1;
  Header h{NativeLittle(), 1};
  int results = 0;
  // Drops the optional offset, so that results start right above the format and the data string.
  lua_settop(L, 2);
  while (*fmt) {
    const char opt = *fmt++;
    size_t size = OptSize(L, opt, &fmt);
    pos += Gap(h, size, pos);
    // Comparing with ld - pos avoids the overflow that pos + size could have; pos > ld is tested
    // first so the subtraction cannot wrap.
    if (pos > ld || size > ld - pos) luaL_argerror(L, 2, "data string too short");
    // One slot for this item's value and one for the final position.
    luaL_checkstack(L, 2, "too many results");
    switch (opt) {
      case 'b': case 'B': case 'h': case 'H': case 'l': case 'L': case 'T': case 'i': case 'I': {
        const bool is_signed = opt == 'b' || opt == 'h' || opt == 'l' || opt == 'i';
        const uint64_t v = GetInteger(data + pos, h.little, is_signed, size);
        lua_pushnumber(L, is_signed ? static_cast<lua_Number>(static_cast<int64_t>(v)) : static_cast<lua_Number>(v));
        ++results;
        break;
      }
      case 'x': break;
      case 'f': lua_pushnumber(L, GetFloat<float>(data + pos, h.little)); ++results; break;
      case 'd': lua_pushnumber(L, GetFloat<double>(data + pos, h.little)); ++results; break;
      case 'c': {
        if (size == 0) {
          // The results test keeps a numeric-looking data string from being taken as the length.
          if (results == 0 || !lua_isnumber(L, -1)) luaL_error(L, "format 'c0' needs a previous size");
          const lua_Number n = lua_tonumber(L, -1);
          lua_pop(L, 1);
          // The length is replaced by the string it measures: "bc0" on the bytes 3, 'a', 'b', 'c'
          // returns "abc" and 5, not the 3.
          --results;
          if (n < 0 || n > static_cast<lua_Number>(ld - pos)) luaL_argerror(L, 2, "data string too short");
          size = static_cast<size_t>(n);
        }
        lua_pushlstring(L, data + pos, size);
        ++results;
        break;
      }
      case 's': {
        const void* e = std::memchr(data + pos, '\0', ld - pos);
        if (!e) luaL_error(L, "unfinished string in data");
        // size counts the terminator so that pos moves past it; the pushed string leaves it out.
        size = static_cast<size_t>(static_cast<const char*>(e) - (data + pos)) + 1;
        lua_pushlstring(L, data + pos, size - 1);
        ++results;
        break;
      }
      default: ControlOpt(L, opt, &fmt, &h); break;
    }
    pos += size;
  }
  // Back to a 1-based position, which a script can pass as the third argument to go on reading.
  lua_pushnumber(L, static_cast<lua_Number>(pos + 1));
  return results + 1;
}

int Size(lua_State* L) {
  const char* fmt = luaL_checkstring(L, 1);
  Header h{NativeLittle(), 1};
  size_t pos = 0;
  while (*fmt) {
    const char opt = *fmt++;
    const size_t size = OptSize(L, opt, &fmt);
    // Same padding rule as Pack: with a four-byte int, "!4bi" is 1 + 3 + 4 = 8 bytes, while "bi"
    // is 5.
    pos += Gap(h, size, pos);
    if (opt == 's') luaL_argerror(L, 1, "options 's' has no fixed size");
    if (opt == 'c' && size == 0) luaL_argerror(L, 1, "option 'c0' has no fixed size");
    // Letters that are not data items go to ControlOpt, which applies them or raises an error for
    // an unknown one.
    if (!(opt == 'b' || opt == 'B' || opt == 'h' || opt == 'H' || opt == 'l' || opt == 'L' || opt == 'T' ||
          opt == 'i' || opt == 'I' || opt == 'f' || opt == 'd' || opt == 'x' || opt == 'c'))
      ControlOpt(L, opt, &fmt, &h);
    pos += size;
  }
  lua_pushnumber(L, static_cast<lua_Number>(pos));
  return 1;
}

const luaL_Reg kStruct[] = {{"pack", Pack}, {"unpack", Unpack}, {"size", Size}, {nullptr, nullptr}};

}  // namespace

extern "C" int luaopen_struct(lua_State* L) {
  // luaL_register also leaves the module table on the stack, and that is the one value returned.
  luaL_register(L, "struct", kStruct);
  return 1;
}
