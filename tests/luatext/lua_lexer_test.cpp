/*
 * Checks the lexer for Lua text on short inputs: which tokens it yields, what text or number it
 * keeps for the last one, which line it reports and what it logs on bad input. Callers pull tokens
 * with Next until TK_EOF and read the value through the getters before the next call replaces it.
 * Malformed input raises nothing; it is written to the log, so the tests hold a LogCapture while
 * lexing it and compare the captured lines.
 */
#include "formats/luatext/lua_lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/log.h"

namespace corvid {
namespace {

using T = LuaToken;

// Leaves TK_EOF out of the result, so an empty list means that the text held no token. The guard
// ends the loop after 1000 tokens, so a lexer that stopped advancing would fail a comparison and
// not hang the test.
std::vector<LuaToken> Tokens(std::string_view text) {
  LuaLexer lexer(text);
  std::vector<LuaToken> out;
  for (int guard = 0; guard < 1000; ++guard) {
    LuaToken t = lexer.Next();
    if (t == T::TK_EOF) break;
    out.push_back(t);
  }
  return out;
}

// Pins the numbers at several points of the enum, from its keywords to TK_EOF. A change that
// shifted a stretch of values would show at the next pinned one.
TEST(LuaLexer, TokenValuesAreFixed) {
  EXPECT_EQ(static_cast<int>(T::TK_AND), 258);
  EXPECT_EQ(static_cast<int>(T::TK_WHILE), 278);
  EXPECT_EQ(static_cast<int>(T::TK_NUMBER), 285);
  EXPECT_EQ(static_cast<int>(T::TK_ASSIGN), 297);
  EXPECT_EQ(static_cast<int>(T::TK_BRACE_OPEN), 300);
  EXPECT_EQ(static_cast<int>(T::TK_EOF), 308);
  EXPECT_STREQ(LuaTokenName(T::TK_SQUARE_BRACKET_RIGHT), "TK_SQUARE_BRACKET_RIGHT");
}

// Keywords are case-sensitive, so True is a name. A minus sign belongs to the number after it, two
// of them start a comment, and a lone one yields nothing. Block comments close with the same
// number of equals signs they opened with, so in "--[==[ a ]]-- ]==]-- b" the first ]]-- is passed
// over.
TEST(LuaLexer, TokenSequences) {
  struct Case {
    const char* text;
    std::vector<LuaToken> tokens;
  } cases[] = {
      {"true false nil True", {T::TK_TRUE, T::TK_FALSE, T::TK_NIL, T::TK_NAME}},
      {"and break do else elseif end for function if in local not or repeat return then until while",
       {T::TK_AND, T::TK_BREAK, T::TK_DO, T::TK_ELSE, T::TK_ELSEIF, T::TK_END, T::TK_FOR, T::TK_FUNCTION, T::TK_IF,
        T::TK_IN, T::TK_LOCAL, T::TK_NOT, T::TK_OR, T::TK_REPEAT, T::TK_RETURN, T::TK_THEN, T::TK_UNTIL,
        T::TK_WHILE}},
      {"a.b", {T::TK_NAME, T::TK_DOT, T::TK_NAME}},
      {"a..b", {T::TK_NAME, T::TK_CONCAT, T::TK_NAME}},
      {"...", {T::TK_DOTS}},
      {"< <= > >= = ==", {T::TK_LT, T::TK_LE, T::TK_GT, T::TK_GE, T::TK_ASSIGN, T::TK_EQ}},
      // "~" does not look at what follows it.
      {"~=", {T::TK_NE, T::TK_ASSIGN}},
      {"#%()*+,/:;]^{}[", {T::TK_POUND, T::TK_MOD, T::TK_BRACKET_LEFT, T::TK_BRACKET_RIGHT, T::TK_MUL, T::TK_ADD,
                           T::TK_COMMA, T::TK_DIV, T::TK_COLON, T::TK_SEMICOLON, T::TK_SQUARE_BRACKET_RIGHT,
                           T::TK_POW, T::TK_BRACE_OPEN, T::TK_BRACE_CLOSE, T::TK_SQUARE_BRACKET_LEFT}},
      {"-5", {T::TK_NUMBER}},
      {"--5", {}},
      {"-", {}},
      {"x -- comment\ny", {T::TK_NAME, T::TK_NAME}},
      {"@ ! $ ? `", {}},  // outside the token set: skipped
      {"--[[ a ]] b", {}},  // a block comment needs ]]-- to close
      {"--[[ a ]]-- b", {T::TK_NAME}},
      {"--[==[ a ]]-- ]==]-- b", {T::TK_NAME}},
      {"--[note] b\nc", {T::TK_NAME}},  // "--[" without a second "[" is a line comment
      {"名字 = 1", {T::TK_NAME, T::TK_ASSIGN, T::TK_NUMBER}},
      {"caf\xC3\xA9 \xCE\xB1\xCE\xB2", {T::TK_NAME, T::TK_NAME}},  // letters of any script
      // Spaces and punctuation outside ASCII are no letters: skipped, and they end a name.
      {"\xEF\xBB\xBF{\xE3\x80\x80" "1,\xC2\xA0}", {T::TK_BRACE_OPEN, T::TK_NUMBER, T::TK_COMMA, T::TK_BRACE_CLOSE}},
      {"a\xEF\xBC\x8C" "b\xE3\x80\x82", {T::TK_NAME, T::TK_NAME}},  // a full-width comma, an ideographic full stop
      {"\xC3\xFB\xD7\xD6", {T::TK_NAME}},  // 名字 in GBK: not UTF-8, still one name
  };
  // Some of these texts, such as the block comment that never closes, make the lexer log an error;
  // the capture takes those lines, which are not checked here.
  LogCapture log;
  for (const auto& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

// The name is two three-byte letters followed by "_2", and the ideographic space after it ends the
// name without becoming part of it or a token of its own.
TEST(LuaLexer, NamesEndAtTheFirstCharacterThatIsNoLetter) {
  LuaLexer lexer("\xE5\x90\x8D\xE5\xAD\x97_2\xE3\x80\x80x");
  EXPECT_EQ(lexer.Next(), T::TK_NAME);
  EXPECT_EQ(lexer.GetLastString(), "\xE5\x90\x8D\xE5\xAD\x97_2");
  EXPECT_EQ(lexer.Next(), T::TK_NAME);
  EXPECT_EQ(lexer.GetLastString(), "x");
}

// Digits without a point or exponent must fit in 32 bits, so 3000000000 is refused where
// 3000000000.0 is taken. Hexadecimal wraps to a signed value, which makes 0xFFFFFFFF equal to -1.
// A malformed run such as 1-2 or 1.2.3 is consumed as one token and logged whole.
TEST(LuaLexer, NumberForms) {
  struct Case {
    const char* text;
    double value;
    bool valid;
  } cases[] = {
      {"-5", -5, true},          {".5", 0.5, true},         {"0x1F", 31, true},       {"0XfF", 255, true},
      {"1e3", 1000, true},       {"2.5E-2", 0.025, true},   {"1e+2", 100, true},      {"2147483647", 2147483647, true},
      {"-2147483648", -2147483648.0, true},                 {"3000000000.0", 3e9, true},
      {"0xFFFFFFFF", -1, true},  // 32-bit two's complement
      {"0x1E", 0, false},        // contains E: not integral, not a double either
      {"3000000000", 0, false},  // outside 32 bits
      {"1-2", 0, false},         {"1.2.3", 0, false},       {"0x", 0, false},        {"1e999", 0, false},
  };
  for (const auto& c : cases) {
    // Made anew for each case so that the expected list holds one message and not those of earlier
    // cases.
    LogCapture log;
    LuaLexer lexer(c.text);
    EXPECT_EQ(lexer.Next(), T::TK_NUMBER) << c.text;
    if (c.valid) {
      EXPECT_EQ(lexer.GetLastNumber(), c.value) << c.text;
      EXPECT_TRUE(log.Texts().empty()) << c.text;
    } else {
      // The lexer is new here, so the value it keeps is its initial 0.
      EXPECT_EQ(lexer.GetLastNumber(), 0) << c.text;  // keeps the previous value
      EXPECT_EQ(log.Texts(LogLevel::Error),
                std::vector<std::string>{"Invalid number format in line 1, buf=\"" + std::string(c.text) + "\""});
    }
    EXPECT_EQ(lexer.GetLastString(), "") << c.text;
  }
}

// The failed second number still yields TK_NUMBER, and GetLastNumber goes on returning the 7 from
// the token before it.
TEST(LuaLexer, FailedNumberKeepsThePreviousValue) {
  LogCapture log;
  LuaLexer lexer("7 0x1E");
  lexer.Next();
  EXPECT_EQ(lexer.Next(), T::TK_NUMBER);
  EXPECT_EQ(lexer.GetLastNumber(), 7);
}

// Two cases differ from standard Lua, which rejects a line feed inside a quoted string and drops
// the one right after an opening long bracket; here both are kept. A long string ends only at a
// bracket of its own level, so ]] inside [==[ is content.
TEST(LuaLexer, StringsKeepTheirTextUnchanged) {
  struct Case {
    const char* text;
    const char* value;
  } cases[] = {
      {R"("a 'b' c")", "a 'b' c"},
      {R"('say "hi"')", "say \"hi\""},
      {"\"two\nlines\"", "two\nlines"},
      {"[[x]]", "x"},
      {"[==[x]]y]==]", "x]]y"},
      {"[[\nkept]]", "\nkept"},  // the line feed after the opening bracket stays
      {"[=[a]=]", "a"},
  };
  for (const auto& c : cases) {
    LuaLexer lexer(c.text);
    EXPECT_EQ(lexer.Next(), T::TK_STRING) << c.text;
    EXPECT_EQ(lexer.GetLastString(), c.value) << c.text;
    // Reaching the end at once shows that the closing quote or bracket was consumed with the
    // string.
    EXPECT_EQ(lexer.Next(), T::TK_EOF);
  }
}

TEST(LuaLexer, UnfinishedTextsWriteTheirErrorLines) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"x [[", "Unfinished long string in line 1"},
      {"[==[a\n]=]", "Unfinished long string in line 2"},
      {"--[[ open\n\n", "Unfinished block comment in line 3"},
      {"\"open\n", "Unfinished string, got unexpected char '\\0' in line 2"},
  };
  for (const auto& c : cases) {
    LogCapture log;
    LuaLexer lexer(c.text);
    LuaToken t = lexer.Next();
    // The first case has a name in front of the open bracket; step over it to reach the unfinished
    // string.
    if (t == T::TK_NAME) t = lexer.Next();
    EXPECT_EQ(t, T::TK_EOF) << c.text;
    // TK_EOF repeats on further calls, and the comparison below shows that asking again logs no
    // second error.
    EXPECT_EQ(lexer.Next(), T::TK_EOF);
    EXPECT_EQ(log.Texts(LogLevel::Error), std::vector<std::string>{c.error}) << c.text;
  }
}

TEST(LuaLexer, LinesCountLineFeedsOnly) {
  LuaLexer lexer("a\r\nb\rc\n\"x\ny\"\n[[\n]]\n--[[\n]]--\nd -- e\nf");
  std::vector<int> lines;
  while (lexer.Next() != T::TK_EOF) lines.push_back(lexer.GetCurrentLine());
  EXPECT_EQ(lines, (std::vector<int>{1, 2, 2, 4, 6, 9, 10}));
}

// Peek takes an offset from the current position and does not move it, so Get still returns 'a'
// after 'b' was seen. Past the end it returns false and sets the character to zero. Discarding
// more than is left stops at the end of the text.
TEST(LuaLexer, GetPeekAndDiscardStayInsideTheText) {
  LuaLexer lexer("ab");
  char ch = 'x';
  EXPECT_TRUE(lexer.Peek(ch, 1));
  EXPECT_EQ(ch, 'b');
  EXPECT_FALSE(lexer.Peek(ch, 2));
  EXPECT_EQ(ch, '\0');
  EXPECT_TRUE(lexer.Get(ch));
  EXPECT_EQ(ch, 'a');
  lexer.Discard(100);
  EXPECT_FALSE(lexer.Get(ch));
  EXPECT_EQ(lexer.Next(), T::TK_EOF);
}

}  // namespace
}  // namespace corvid
