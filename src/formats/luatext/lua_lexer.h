#pragma once
// Tokenizer of Lua-table text: the whole Lua token set, one token per Next(),
// keeping the text of the last name or string and the value of the last
// number. Malformed numbers, unfinished strings and unfinished comments are
// written to the error log with their line and tokenising goes on.
//
// The lexer views the text it is given: the text must outlive it. Strings and
// names are views into that text (the format has no escapes), so reading them
// copies nothing. Lines count line feeds only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvid {

enum class LuaToken : int {
  TK_AND = 258,
  TK_BREAK,
  TK_DO,
  TK_ELSE,
  TK_ELSEIF,
  TK_END,
  TK_FALSE,
  TK_FOR,
  TK_FUNCTION,
  TK_IF,
  TK_IN,
  TK_LOCAL,
  TK_NIL,
  TK_NOT,
  TK_OR,
  TK_REPEAT,
  TK_RETURN,
  TK_THEN,
  TK_TRUE,
  TK_UNTIL,
  TK_WHILE,  // 278
  TK_CONCAT,
  TK_DOTS,
  TK_EQ,
  TK_GE,
  TK_LE,
  TK_NE,
  TK_NUMBER,  // 285
  TK_NAME,
  TK_STRING,
  TK_ADD,
  TK_SUB,  // never produced: a minus sign starts a number or a comment
  TK_MUL,
  TK_DIV,
  TK_MOD,
  TK_POW,
  TK_POUND,
  TK_LT,
  TK_GT,
  TK_ASSIGN,
  TK_BRACKET_LEFT,
  TK_BRACKET_RIGHT,
  TK_BRACE_OPEN,  // 300
  TK_BRACE_CLOSE,
  TK_SQUARE_BRACKET_LEFT,
  TK_SQUARE_BRACKET_RIGHT,
  TK_SEMICOLON,
  TK_COLON,
  TK_COMMA,
  TK_DOT,
  TK_EOF,  // 308
};

// "TK_AND", ..., "TK_EOF": the names used in error lines.
const char* LuaTokenName(LuaToken token);

class LuaLexer {
 public:
  explicit LuaLexer(std::string_view content);

  // Reads the next token, stores it as the last token and returns it.
  LuaToken Next();

  LuaToken GetLastToken() const { return m_LastToken; }
  // The last name or string token's text (empty after a number).
  std::string_view GetLastString() const { return m_LastString; }
  double GetLastNumber() const { return m_LastNumber; }
  int GetCurrentLine() const { return m_LineNo; }
  size_t GetOffset() const { return m_Offset; }
  // Where the last token starts: its line and its column (1-based, in
  // characters of UTF-8 text). Counted on demand, for error messages.
  int GetTokenLine() const;
  int GetTokenColumn() const;

  // With it, errors are not logged; the first one is kept (FirstError) and
  // tokenising goes on, so that a caller can stop at it.
  void KeepFirstError(bool on) { m_KeepError = on; }
  // "Invalid number format in line 2, column 7, buf=..."; empty while none.
  const std::string& FirstError() const { return m_FirstError; }

  // The character at the read position, moving past it; '\0' and false at the end.
  bool Get(char& ch);
  // The character `position` places after the read position, without moving.
  bool Peek(char& ch, size_t position = 0) const;
  void Discard(size_t n) { m_Offset = n > m_Length - m_Offset ? m_Length : m_Offset + n; }

 private:
  LuaToken ReadNumber(size_t start);
  LuaToken ReadName(size_t start);
  LuaToken ReadQuotedString(char quote);
  LuaToken ReadLongString();
  // After "--": a line or block comment. False when the text ran out inside a block comment.
  bool SkipComment();
  void CountLines(size_t from, size_t to);
  // Logs "`what` in line N`detail`", or keeps the first with its column.
  void Error(const char* what, const std::string& detail = {});
  // The first "]", `level` "=", "]" and `tail` from `from` on: the position of
  // its first "]" (npos when there is none), and in `end` the position after it.
  size_t FindClosing(size_t from, size_t level, std::string_view tail, size_t* end) const;

  std::string_view m_Content;
  size_t m_Offset = 0;
  size_t m_Length = 0;
  int m_LineNo = 1;
  size_t m_TokenStart = 0;
  bool m_KeepError = false;
  std::string m_FirstError;
  LuaToken m_LastToken = LuaToken::TK_EOF;
  std::string_view m_LastString;
  double m_LastNumber = 0;
};

}  // namespace corvid
