#pragma once
// Reads Lua-table text (the writer's form, or hand-written in the same
// notation) into values. Without a type it builds maps of value to value,
// arrays of values, doubles, booleans and strings; with a type (from the
// reflection registry) typed arrays, lists, maps and records, numbers
// converted to the target type (integers to the nearest, halves to even).
//
// Unexpected and missing tokens are written to the error log with their line
// and reading goes on; what cannot be read sensibly (a constructor short of
// values, a number without a type, a number outside the target range, a
// duplicate key, an unknown field, a value of the wrong kind, text that ends
// inside a table, tables nested too deeply) throws LuaTextError.
//
// The reader views its text, which must outlive it. One reader per thread.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "formats/luatext/lua_lexer.h"
#include "platform/data/dynamic_value.h"
#include "platform/data/error.h"
#include "platform/data/reflection.h"

namespace corvid {

class LuaTextError : public Error {
 public:
  LuaTextError(const std::string& message, int line, int column = 0)
      : Error(message, {{}, line, column}), line(line) {}
  int line;  // where reading stopped
};

class LuaTextReader {
 public:
  // Tables and constructors nested deeper than this end the read.
  static constexpr int kMaxDepth = 256;

  explicit LuaTextReader(std::string_view content) : m_Lexer(content) {}

  // Moves to the first token and reads one value. With no type a number or
  // a boolean is an error; the type of DynamicValue ("Object") reads them
  // as doubles and booleans.
  DynamicValue Read() { return Read(nullptr); }
  DynamicValue Read(const TypeInfo* type);
  // Read with T; none gives T's default; a value of another type is an error.
  template <class T>
  T Read() {
    DynamicValue value = Read(TypeOf<T>());
    try {
      return Unbox<T>(value);
    } catch (const CastError& e) {
      throw LuaTextError(e.what(), GetCurrentLine());
    }
  }

  // One value, chosen by the current token.
  DynamicValue ReadObject(const TypeInfo* type);

  LuaToken GetLastToken() const { return m_Lexer.GetLastToken(); }
  std::string_view GetLastString() const { return m_Lexer.GetLastString(); }
  double GetLastNumber() const { return m_Lexer.GetLastNumber(); }
  int GetCurrentLine() const { return m_Lexer.GetCurrentLine(); }
  // Moves to the next token.
  void Discard();

  bool TestOptional(LuaToken token) const { return m_Lexer.GetLastToken() == token; }
  bool TestDiscardOptional(LuaToken token) {
    if (m_Lexer.GetLastToken() != token) return false;
    Discard();
    return true;
  }
  // Moves past `token`, or writes "Expected token ..." and stays.
  void TestDiscard(LuaToken token);

  // "(", the values of `types` separated by commas, ")".
  std::vector<DynamicValue> GetBracketedParameters(std::span<const TypeInfo* const> types);
  std::vector<DynamicValue> GetParameters(std::span<const TypeInfo* const> types);

  // Error lines written so far by this reader (not counting the lexer's).
  int ErrorCount() const { return errors_; }
  // With it, a mapping key that is not a string ends the read (for JSON output).
  void RequireStringKeys(bool require) { string_keys_ = require; }
  // With it, the first error of the lexer or the reader ends the read with a
  // LuaTextError naming its line and column, instead of being logged while
  // reading goes on (where one slip would bring a cascade of others).
  void StopAtFirstError(bool stop) {
    stop_at_error_ = stop;
    m_Lexer.KeepFirstError(stop);
  }
  // "in line 3, column 14": where the current token starts.
  std::string Where() const;

 private:
  DynamicValue ReadTable(const TypeInfo* type);
  DynamicValue ReadMap(const TypeInfo* type);
  DynamicValue ReadArray(const TypeInfo* type);
  // `heap`: the record is made for an owning pointer (TypeInfo::NewOwned).
  DynamicValue ReadClass(const TypeInfo* type, bool heap);
  DynamicValue ReadName(const TypeInfo* type);
  DynamicValue ReadConstructor(int form);
  DynamicValue ReadCreateObject();
  DynamicValue ReadEnum(const TypeInfo* type);
  DynamicValue ConvertNumber(double value, const TypeInfo* type);
  DynamicValue ConvertBool(bool value, const TypeInfo* type);
  // After an entry: true at the closing brace (consumed); throws at the end
  // of the text or when the entry consumed no token.
  bool EndOfEntries(uint64_t tokens_before);
  // `what` at the current token: logged with its line, or the end of the
  // read with its line and column (StopAtFirstError).
  void Error(const std::string& what);
  [[noreturn]] void Fail(const std::string& message) const;

  struct DepthGuard {
    explicit DepthGuard(LuaTextReader& reader);
    ~DepthGuard() { --reader.depth_; }
    LuaTextReader& reader;
  };

  LuaLexer m_Lexer;
  uint64_t tokens_ = 0;
  int depth_ = 0;
  int errors_ = 0;
  bool string_keys_ = false;
  bool stop_at_error_ = false;
  bool heap_record_ = false;  // the next table is read for a Pointer
};

}  // namespace corvid
