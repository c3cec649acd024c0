/*
 * Splits Lua-table text into tokens in one forward pass. Next looks up the class of the byte at
 * m_Offset in a table built at compile time, then returns a one-byte token or hands over to a Read
 * method, which moves m_Offset past the token and leaves its text or value in m_LastString or
 * m_LastNumber. Code that jumps ahead with memchr must add the line feeds it passes to m_LineNo,
 * because Next counts just those it meets itself. Errors are logged or the first one is kept;
 * neither way throws.
 */
#include "formats/luatext/lua_lexer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/core/log.h"

namespace corvid {

// Keyword and LuaTokenName convert between tokens and table positions by the distance from TK_AND,
// so the enumerators must stay consecutive and in the order of both tables. TK_WHILE, for example,
// is 278 - 258 = 20, the last place in kKeywords.
static_assert(static_cast<int>(LuaToken::TK_WHILE) == 278 && static_cast<int>(LuaToken::TK_NUMBER) == 285 &&
              static_cast<int>(LuaToken::TK_BRACE_OPEN) == 300 && static_cast<int>(LuaToken::TK_EOF) == 308);

namespace {

const char* const kTokenNames[] = {
    "TK_AND",        "TK_BREAK",       "TK_DO",          "TK_ELSE",
    "TK_ELSEIF",     "TK_END",         "TK_FALSE",       "TK_FOR",
    "TK_FUNCTION",   "TK_IF",          "TK_IN",          "TK_LOCAL",
    "TK_NIL",        "TK_NOT",         "TK_OR",          "TK_REPEAT",
    "TK_RETURN",     "TK_THEN",        "TK_TRUE",        "TK_UNTIL",
    "TK_WHILE",      "TK_CONCAT",      "TK_DOTS",        "TK_EQ",
    "TK_GE",         "TK_LE",          "TK_NE",          "TK_NUMBER",
    "TK_NAME",       "TK_STRING",      "TK_ADD",         "TK_SUB",
    "TK_MUL",        "TK_DIV",         "TK_MOD",         "TK_POW",
    "TK_POUND",      "TK_LT",          "TK_GT",          "TK_ASSIGN",
    "TK_BRACKET_LEFT", "TK_BRACKET_RIGHT", "TK_BRACE_OPEN", "TK_BRACE_CLOSE",
    "TK_SQUARE_BRACKET_LEFT", "TK_SQUARE_BRACKET_RIGHT", "TK_SEMICOLON", "TK_COLON",
    "TK_COMMA",      "TK_DOT",         "TK_EOF",
};

// The reserved words in token order (TK_AND first).
const char* const kKeywords[] = {"and",   "break",  "do",     "else", "elseif", "end",   "false",
                                 "for",   "function", "if",   "in",   "local",  "nil",   "not",
                                 "or",    "repeat", "return", "then", "true",   "until", "while"};

// kOther must stay zero: CharTable zero-initialises its entries, so a byte that no rule names
// falls into this class and reaches the second switch in Next.
enum CharClass : uint8_t { kOther, kSpace, kLine, kDigit, kNameStart, kSingle, kMultiByte };

struct CharTable {
  uint8_t cls[256] = {};
  bool name_part[256] = {};
  bool number_part[256] = {};
  LuaToken single[256] = {};
  constexpr CharTable() {
    cls['\t'] = cls['\r'] = cls[' '] = kSpace;
    cls['\n'] = kLine;
    for (int c = '0'; c <= '9'; ++c) cls[c] = kDigit, name_part[c] = true, number_part[c] = true;
    for (int c = 'a'; c <= 'z'; ++c) cls[c] = kNameStart, name_part[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c) cls[c] = kNameStart, name_part[c] = true;
    // Bytes above ASCII start a UTF-8 sequence: a letter or not (LetterLength).
    for (int c = 0x80; c <= 0xFF; ++c) cls[c] = kMultiByte;
    cls['_'] = kNameStart;
    name_part['_'] = true;
    for (int c = 'a'; c <= 'f'; ++c) number_part[c] = true;
    for (int c = 'A'; c <= 'F'; ++c) number_part[c] = true;
    number_part['+'] = number_part['-'] = number_part['.'] = number_part['x'] = number_part['X'] = true;
    // These characters are a token whatever follows them. '[', '.', '-', '<', '>' and '=' need a
    // look at the next character, so they stay kOther and Next decides.
    const struct {
      char c;
      LuaToken t;
    } singles[] = {{'#', LuaToken::TK_POUND},          {'%', LuaToken::TK_MOD},
                   {'(', LuaToken::TK_BRACKET_LEFT},   {')', LuaToken::TK_BRACKET_RIGHT},
                   {'*', LuaToken::TK_MUL},            {'+', LuaToken::TK_ADD},
                   {',', LuaToken::TK_COMMA},          {'/', LuaToken::TK_DIV},
                   {':', LuaToken::TK_COLON},          {';', LuaToken::TK_SEMICOLON},
                   {']', LuaToken::TK_SQUARE_BRACKET_RIGHT}, {'^', LuaToken::TK_POW},
                   {'{', LuaToken::TK_BRACE_OPEN},     {'}', LuaToken::TK_BRACE_CLOSE},
                   {'~', LuaToken::TK_NE}};
    for (const auto& s : singles) cls[static_cast<uint8_t>(s.c)] = kSingle, single[static_cast<uint8_t>(s.c)] = s.t;
  }
};
constexpr CharTable kChars;

// The spaces, punctuation and symbols outside ASCII that hand-written text
// holds (no-break and ideographic spaces, the byte-order mark, full-width
// commas and brackets, CJK punctuation, arrows, box drawing, emoji): they
// are not letters, so they are skipped between tokens and end a name.
bool IsNonLetter(char32_t cp) {
  // LetterAt passes decoded multi-byte sequences only, so cp is at least 0x80 here. Below 0xC0
  // just the two ordinal signs and the micro sign are letters; from 0xC0 on just the
  // multiplication and division signs are not.
  if (cp < 0x100) return cp < 0xC0 ? cp != 0xAA && cp != 0xB5 && cp != 0xBA : cp == 0xD7 || cp == 0xF7;
  if (cp >= 0x2000 && cp <= 0x206F) return true;  // general punctuation, spaces, zero-width marks
  if (cp >= 0x20A0 && cp <= 0x20CF) return true;  // currency signs
  if (cp >= 0x2190 && cp <= 0x23FF) return true;  // arrows, mathematical operators, technical signs
  if (cp >= 0x2460 && cp <= 0x27BF) return true;  // enclosed numbers, box drawing, shapes, dingbats
  if (cp >= 0x3000 && cp <= 0x303F)  // CJK symbols and punctuation, less its letters 々 〆 〱-〵 〻 〼
    return !(cp == 0x3005 || cp == 0x3006 || (cp >= 0x3031 && cp <= 0x3035) || cp == 0x303B || cp == 0x303C);
  if (cp == 0x30FB) return true;                   // katakana middle dot
  if (cp >= 0xFE10 && cp <= 0xFE1F) return true;  // vertical forms
  if (cp >= 0xFE30 && cp <= 0xFE6F) return true;  // compatibility and small forms
  if (cp == 0xFEFF) return true;                   // byte-order mark
  if (cp >= 0xFF00 && cp <= 0xFF20) return true;  // full-width punctuation and digits
  if (cp >= 0xFF3B && cp <= 0xFF40) return true;
  if (cp >= 0xFF5B && cp <= 0xFF65) return true;
  if (cp >= 0xFFE0 && cp <= 0xFFFF) return true;
  return cp >= 0x1F000 && cp <= 0x1FAFF;           // emoji and pictographs
}

// The UTF-8 sequence at `at`: its length and whether it is a letter. A byte
// that does not start a valid sequence (text in another 8-bit encoding) is a
// letter of one byte, so such names still read whole.
size_t LetterAt(std::string_view text, size_t at, bool* letter) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + at;
  const size_t left = text.size() - at;
  size_t n = 0;
  char32_t cp = 0;
  // The lead byte gives the length and the top bits. 0xC0 and 0xC1 could only encode ASCII in two
  // bytes, and bytes above 0xF4 would exceed 0x10FFFF, so they leave n at 0, which means invalid.
  if (p[0] >= 0xC2 && p[0] <= 0xDF) n = 2, cp = p[0] & 0x1F;
  else if (p[0] >= 0xE0 && p[0] <= 0xEF) n = 3, cp = p[0] & 0x0F;
  else if (p[0] >= 0xF0 && p[0] <= 0xF4) n = 4, cp = p[0] & 0x07;
  bool valid = n != 0 && n <= left;
  // Each continuation byte must have the form 10xxxxxx and adds six bits: for E4 BD A0, cp goes
  // from 4 to 0x13D to 0x4F60.
  for (size_t i = 1; valid && i < n; ++i) {
    valid = (p[i] & 0xC0) == 0x80;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if (valid && (n == 3 && cp < 0x800)) valid = false;
  if (valid && (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) valid = false;
  if (!valid) {
    *letter = true;
    return 1;
  }
  *letter = !IsNonLetter(cp);
  return n;
}

// The reserved words have 2 to 8 letters (do, function) and start with 'a' to 'w' (and, while), so
// other names skip the comparisons; a new word outside these limits needs them widened. "end" at
// index 5 gives 258 + 5 = 263, TK_END.
LuaToken Keyword(std::string_view name) {
  if (name.size() < 2 || name.size() > 8 || name[0] < 'a' || name[0] > 'w') return LuaToken::TK_NAME;
  for (int i = 0; i < 21; ++i)
    if (name == kKeywords[i]) return static_cast<LuaToken>(static_cast<int>(LuaToken::TK_AND) + i);
  return LuaToken::TK_NAME;
}

// A decimal or 0x-hexadecimal 32-bit signed integer, or a double.
bool ParseNumber(std::string_view text, double* out) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  bool integral = text.find_first_of(".eE") == std::string_view::npos;
  if (integral) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
      // Eight hexadecimal digits at most (after leading zeros), read as two's complement.
      uint64_t v = 0;
      auto r = std::from_chars(begin + 2, end, v, 16);
      // The casts turn the upper half of the range negative: 0xFFFFFFFF gives -1. 0x100000000
      // needs more than 32 bits and is refused.
      if (r.ec != std::errc() || r.ptr != end || v > 0xFFFFFFFFull) return false;
      *out = static_cast<int32_t>(static_cast<uint32_t>(v));
      return true;
    }
    int32_t v = 0;
    auto r = std::from_chars(begin, end, v, 10);
    // Whole numbers must fit 32 bits: 2147483648 is refused, while 2147483648.0 has a point and is
    // read as a double below.
    if (r.ec != std::errc() || r.ptr != end) return false;
    *out = v;
    return true;
  }
  double v = 0;
  auto r = std::from_chars(begin, end, v, std::chars_format::general);
  if (r.ptr != end) return false;
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars refuses underflow too; a value too small for a double reads as zero.
    std::string copy(text);
    // strtod needs a terminated string, hence the copy. It tells the two out-of-range cases apart:
    // 1e999 gives infinity and is refused, 1e-999 gives zero and is accepted.
    char* stop = nullptr;
    double u = std::strtod(copy.c_str(), &stop);
    if (std::isinf(u)) return false;
    v = u;
  } else if (r.ec != std::errc()) {
    return false;
  }
  *out = v;
  return true;
}

}  // namespace

const char* LuaTokenName(LuaToken token) {
  int i = static_cast<int>(token) - static_cast<int>(LuaToken::TK_AND);
  if (i < 0 || i >= static_cast<int>(std::size(kTokenNames))) return "TK_UNKNOWN";
  return kTokenNames[i];
}

LuaLexer::LuaLexer(std::string_view content) : m_Content(content), m_Length(content.size()) {}

bool LuaLexer::Get(char& ch) {
  if (m_Offset < m_Length) {
    ch = m_Content[m_Offset++];
    return true;
  }
  ch = '\0';
  return false;
}

bool LuaLexer::Peek(char& ch, size_t position) const {
  // Comparing with the length that is left, instead of adding to m_Offset, cannot overflow. With 2
  // characters left, positions 0 and 1 succeed.
  if (position < m_Length - m_Offset) {
    ch = m_Content[m_Offset + position];
    return true;
  }
  ch = '\0';
  return false;
}

int LuaLexer::GetTokenLine() const {
  return 1 + static_cast<int>(std::count(m_Content.data(), m_Content.data() + m_TokenStart, '\n'));
}

int LuaLexer::GetTokenColumn() const {
  // For "ab\n cd" and the token cd at offset 4, the line feed is found at 2, the line starts at 3
  // and one character precedes the token, so the column is 2. Offset 0 is handled apart, since
  // subtracting 1 from it would wrap around.
  size_t line_start = m_Content.rfind('\n', m_TokenStart == 0 ? 0 : m_TokenStart - 1);
  line_start = line_start == std::string_view::npos || m_TokenStart == 0 ? 0 : line_start + 1;
  int column = 1;
  for (size_t i = line_start; i < m_TokenStart; ++i)
    if ((static_cast<unsigned char>(m_Content[i]) & 0xC0) != 0x80) ++column;  // not a continuation byte
  return column;
}

// The logged line is where reading stands, the kept one where the token starts. For an unfinished
// string the caller has already moved to the end, so the log names the last line and FirstError
// the line of the opening quote.
void LuaLexer::Error(const char* what, const std::string& detail) {
  if (!m_KeepError) {
    Log::Error(what + (" in line " + std::to_string(m_LineNo)) + detail);
    return;
  }
  if (m_FirstError.empty())
    m_FirstError = what + (" in line " + std::to_string(GetTokenLine()) + ", column " +
                           std::to_string(GetTokenColumn())) + detail;
}

// Covers the range from "from" up to but not including "to". Text skipped in one jump must be
// passed here exactly once, or later line numbers drift.
void LuaLexer::CountLines(size_t from, size_t to) {
  m_LineNo += static_cast<int>(std::count(m_Content.data() + from, m_Content.data() + to, '\n'));
}

// Skipped text starts another pass, a token returns. The first switch settles a byte by its class,
// and kOther falls through to the second. m_TokenStart is set on each pass, so it ends up at the
// token and not at the space before it.
LuaToken LuaLexer::Next() {
  const char* text = m_Content.data();
  while (m_Offset < m_Length) {
    const size_t start = m_Offset;
    m_TokenStart = start;
    const unsigned char c = static_cast<unsigned char>(text[m_Offset++]);
    switch (kChars.cls[c]) {
      case kSpace: continue;
      case kLine: ++m_LineNo; continue;
      case kDigit: return m_LastToken = ReadNumber(start);
      case kNameStart: return m_LastToken = ReadName(start);
      case kSingle: return m_LastToken = kChars.single[c];
      case kMultiByte: {
        bool letter = false;
        // The whole sequence must be passed in both cases: ReadName continues after this letter,
        // and continuation bytes left behind by a skipped symbol would read as one-byte letters.
        m_Offset = start + LetterAt(m_Content, start, &letter);
        if (!letter) continue;  // outside the token set: skipped without a message
        return m_LastToken = ReadName(start);
      }
      default: break;
    }
    char n = '\0';
    switch (c) {
      case '"':
      case '\'': return m_LastToken = ReadQuotedString(static_cast<char>(c));
      case '-':
        if (Peek(n) && n != '-') return m_LastToken = ReadNumber(start);
        if (!SkipComment()) return m_LastToken = LuaToken::TK_EOF;
        continue;
      case '.':
        if (Peek(n) && n == '.') {
          ++m_Offset;
          if (Peek(n) && n == '.') {
            ++m_Offset;
            return m_LastToken = LuaToken::TK_DOTS;
          }
          return m_LastToken = LuaToken::TK_CONCAT;
        }
        if (Peek(n) && n >= '0' && n <= '9') return m_LastToken = ReadNumber(start);
        return m_LastToken = LuaToken::TK_DOT;
      case '<':
      case '>':
      case '=': {
        bool eq = Peek(n) && n == '=';
        if (eq) ++m_Offset;
        if (c == '<') return m_LastToken = eq ? LuaToken::TK_LE : LuaToken::TK_LT;
        if (c == '>') return m_LastToken = eq ? LuaToken::TK_GE : LuaToken::TK_GT;
        return m_LastToken = eq ? LuaToken::TK_EQ : LuaToken::TK_ASSIGN;
      }
      case '[':
        // Before '[' or '=' this opens a long string. In ["key"] a quote follows, so it is a plain
        // bracket.
        if (Peek(n) && (n == '[' || n == '=')) return m_LastToken = ReadLongString();
        return m_LastToken = LuaToken::TK_SQUARE_BRACKET_LEFT;
      default: continue;  // outside the token set: skipped without a message
    }
  }
  m_TokenStart = m_Length;
  return m_LastToken = LuaToken::TK_EOF;
}

LuaToken LuaLexer::ReadName(size_t start) {
  const char* text = m_Content.data();
  for (;;) {
    while (m_Offset < m_Length && kChars.name_part[static_cast<unsigned char>(text[m_Offset])]) ++m_Offset;
    // The loop alternates between runs of ASCII name bytes and single letters beyond ASCII. It
    // ends at the end of the text, at any other ASCII byte, or at a symbol such as a full-width
    // comma.
    if (m_Offset == m_Length || static_cast<unsigned char>(text[m_Offset]) < 0x80) break;
    bool letter = false;
    size_t n = LetterAt(m_Content, m_Offset, &letter);
    if (!letter) break;
    m_Offset += n;
  }
  m_LastString = m_Content.substr(start, m_Offset - start);
  return Keyword(m_LastString);
}

LuaToken LuaLexer::ReadNumber(size_t start) {
  const char* text = m_Content.data();
  while (m_Offset < m_Length && kChars.number_part[static_cast<unsigned char>(text[m_Offset])]) ++m_Offset;
  std::string_view number = m_Content.substr(start, m_Offset - start);
  m_LastString = {};
  double value = 0;
  if (ParseNumber(number, &value)) {
    m_LastNumber = value;
  } else {
    // A refused number is still returned as TK_NUMBER, and m_LastNumber keeps the value it had.
    Error("Invalid number format", ", buf=\"" + std::string(number) + "\"");
  }
  return LuaToken::TK_NUMBER;
}

LuaToken LuaLexer::ReadQuotedString(char quote) {
  const char* text = m_Content.data();
  const size_t begin = m_Offset;
  // The first quote of the same kind ends the string. A backslash is plain text, and line feeds
  // and the other kind of quote may stand inside.
  const void* close = std::memchr(text + begin, quote, m_Length - begin);
  if (!close) {
    CountLines(begin, m_Length);
    m_Offset = m_Length;
    m_LastString = {};
    Error("Unfinished string, got unexpected char '\\0'");
    return LuaToken::TK_EOF;
  }
  size_t end = static_cast<size_t>(static_cast<const char*>(close) - text);
  CountLines(begin, end);
  m_LastString = m_Content.substr(begin, end - begin);
  m_Offset = end + 1;
  return LuaToken::TK_STRING;
}

LuaToken LuaLexer::ReadLongString() {
  // At the character after the first '[': count the level, then take the
  // character that ends it (the second '[').
  size_t level = 0;
  // For [==[abc]==] the loop counts 2 and stops after the second '[', so begin is 4. FindClosing
  // returns 7 and sets end to 11, which leaves abc. A line feed right after the opening stays in
  // the string, unlike in Lua.
  char ch = '\0';
  while (Get(ch) && ch == '=') ++level;
  const size_t begin = m_Offset;
  size_t end = 0;
  size_t close = FindClosing(begin, level, "", &end);
  if (close != std::string_view::npos) {
    CountLines(begin, close);
    m_LastString = m_Content.substr(begin, close - begin);
    m_Offset = end;
    return LuaToken::TK_STRING;
  }
  CountLines(begin, m_Length);
  m_Offset = m_Length;
  m_LastString = {};
  Error("Unfinished long string");
  return LuaToken::TK_EOF;
}

size_t LuaLexer::FindClosing(size_t from, size_t level, std::string_view tail, size_t* end) const {
  const char* text = m_Content.data();
  for (size_t at = from; at < m_Length;) {
    const void* bracket = std::memchr(text + at, ']', m_Length - at);
    if (!bracket) break;
    const size_t close = static_cast<size_t>(static_cast<const char*>(bracket) - text);
    size_t i = close + 1;
    while (i < m_Length && i - close - 1 < level && text[i] == '=') ++i;
    // The test of i against m_Length must come before substr, which throws when it starts beyond
    // the end. An empty tail matches whatever follows.
    if (i - close - 1 == level && i < m_Length && text[i] == ']' && m_Content.substr(i + 1, tail.size()) == tail) {
      *end = i + 1 + tail.size();
      return close;
    }
    // The search resumes one place on, because the next ']' may begin the real closing: in ]]]--
    // with the tail -- the first try fails and the second matches.
    at = close + 1;
  }
  return std::string_view::npos;
}

bool LuaLexer::SkipComment() {
  const char* text = m_Content.data();
  if (m_Offset < m_Length) ++m_Offset;  // the second '-'
  // A block comment opens with "[", any number of "=", and "["; anything else
  // after "--" is a line comment, as in Lua.
  size_t level = 0;
  bool block = m_Offset < m_Length && text[m_Offset] == '[';
  if (block) {
    size_t i = m_Offset + 1;
    while (i < m_Length && text[i] == '=') ++i;
    block = i < m_Length && text[i] == '[';
    if (block) {
      // This must be computed before m_Offset moves. In --[==[ the second '[' is 3 places after
      // the first, so level is 3 - 1 = 2.
      level = i - m_Offset - 1;
      m_Offset = i + 1;
    }
  }
  if (!block) {
    const void* line_end = std::memchr(text + m_Offset, '\n', m_Length - m_Offset);
    if (!line_end) {
      m_Offset = m_Length;
    } else {
      // The jump passes the line feed, so Next will not see it and it is counted here.
      m_Offset = static_cast<size_t>(static_cast<const char*>(line_end) - text) + 1;
      ++m_LineNo;
    }
    return true;
  }
  // The block closes with "]", the level's "=", "]" and "--".
  const size_t begin = m_Offset;
  size_t end = 0;
  // The tail makes this stricter than Lua: a ]] without -- behind it stays part of the comment.
  if (FindClosing(begin, level, "--", &end) != std::string_view::npos) {
    CountLines(begin, end);
    m_Offset = end;
    return true;
  }
  CountLines(begin, m_Length);
  m_Offset = m_Length;
  Error("Unfinished block comment");
  return false;
}

}  // namespace corvid
