// `corvid luatext fmt|from-json|to-json FILE`: Lua-table text tools.
//   fmt        reads the text without a type and prints it in the writer's form
//   from-json  prints a JSON file as Lua-table text
//   to-json    prints Lua-table text whose mappings have string keys as JSON
// Errors go to standard error with their line; the exit status is then 1.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "command.h"
#include "options.h"
#include "formats/luatext/lua_text_reader.h"
#include "formats/luatext/lua_text_writer.h"
#include "platform/data/dynamic_value_json.h"
#include "platform/data/json_document.h"
#include "platform/core/log.h"

namespace corvid::app {
namespace {

// "-" is standard input.
bool ReadFile(const std::string& path, std::string& out) {
  if (path == "-") {
    std::ostringstream buffer;
    buffer << std::cin.rdbuf();
    out = std::move(buffer).str();
    return !std::cin.bad();
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  out = std::move(buffer).str();
  return !in.bad();
}

// Counts the error lines the lexer and reader write while it lives, and
// shows every log line on standard error.
class ErrorCounter {
 public:
  ErrorCounter()
      : stderr_id_(Log::SubscribeStderr()), count_id_(Log::Subscribe([this](LogLevel level, std::string_view) {
          if (level != LogLevel::Info) ++errors_;
        })) {}
  ~ErrorCounter() {
    Log::Unsubscribe(count_id_);
    Log::Unsubscribe(stderr_id_);
  }
  int errors() const { return errors_; }

 private:
  int stderr_id_;
  int count_id_;
  int errors_ = 0;
};

int Fail(const std::string& path, const std::string& message) {
  // The JSON reader's errors name the file already.
  if (message.rfind(path + ":", 0) == 0) std::fprintf(stderr, "corvid luatext: %s\n", message.c_str());
  else std::fprintf(stderr, "corvid luatext: %s: %s\n", path.c_str(), message.c_str());
  return 1;
}

void Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// The writer's form puts a string between double quotes as it is, so a
// string that holds one would not read back: the commands refuse to write it.
const DynamicValue* StringWithQuote(const DynamicValue& value) {
  switch (value.Kind()) {
    case ValueKind::String: return value.AsString().find('"') == std::string_view::npos ? nullptr : &value;
    case ValueKind::Array:
    case ValueKind::List:
      for (const DynamicValue& item : value.Items())
        if (const DynamicValue* found = StringWithQuote(item)) return found;
      return nullptr;
    case ValueKind::Map:
      for (const MapEntry& entry : value.Entries()) {
        if (const DynamicValue* found = StringWithQuote(entry.key)) return found;
        if (const DynamicValue* found = StringWithQuote(entry.value)) return found;
      }
      return nullptr;
    default: return nullptr;
  }
}

// The value as Lua-table text, or an error when a string would not read back.
int PrintLuaText(const std::string& path, const DynamicValue& value) {
  if (const DynamicValue* text = StringWithQuote(value))
    return Fail(path, "the string \"" + std::string(text->AsString()) +
                          "\" holds a double quote, which Lua-table text cannot hold; nothing written");
  LuaTextWriter writer;
  writer.SetPointOnWideIntegers(true);  // so that every number reads back
  writer.SetRoundTripDoubles(true);
  writer.WriteObject(value);
  writer.WriteNewLine();
  Print(writer.Text());
  return 0;
}

// Walks JSON text that has already parsed and calls `on_number(path, text)`
// for every number with its path ("$.a[2].b") and its text as written.
class JsonNumberWalk {
 public:
  using OnNumber = std::function<void(const std::string& path, std::string_view text)>;
  JsonNumberWalk(std::string_view text, OnNumber on_number) : t_(text), on_number_(std::move(on_number)) {}
  void Run() {
    std::string path = "$";
    Value(path);
  }

 private:
  void Blank() {
    while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r')) ++i_;
  }
  std::string_view String() {  // raw text between the quotes
    const size_t start = ++i_;
    while (i_ < t_.size() && t_[i_] != '"') i_ += t_[i_] == '\\' ? 2 : 1;
    return t_.substr(start, (i_++) - start);
  }
  void Value(std::string& path) {
    Blank();
    if (i_ >= t_.size()) return;
    const char c = t_[i_];
    const size_t mark = path.size();
    if (c == '{') {
      ++i_;
      for (Blank(); i_ < t_.size() && t_[i_] != '}';) {
        if (t_[i_] == ',') {
          ++i_;
          Blank();
          continue;
        }
        path += '.';
        path += String();
        Blank();
        ++i_;  // ':'
        Value(path);
        path.resize(mark);
        Blank();
      }
      ++i_;
    } else if (c == '[') {
      ++i_;
      size_t index = 0;
      for (Blank(); i_ < t_.size() && t_[i_] != ']';) {
        if (t_[i_] == ',') {
          ++i_;
          Blank();
          continue;
        }
        path += '[' + std::to_string(index++) + ']';
        Value(path);
        path.resize(mark);
        Blank();
      }
      ++i_;
    } else if (c == '"') {
      String();
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      const size_t start = i_;
      while (i_ < t_.size() && std::strchr("+-.eE0123456789", t_[i_]) && t_[i_] != '\0') ++i_;
      on_number_(path, t_.substr(start, i_ - start));
    } else {
      while (i_ < t_.size() && std::isalpha(static_cast<unsigned char>(t_[i_]))) ++i_;  // true, false, null
    }
  }

  std::string_view t_;
  size_t i_ = 0;
  OnNumber on_number_;
};

std::string Shortest(double d) {
  char buf[32];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, d).ptr);
}

// Why the number written as `text` in JSON does not come back the same from
// Lua-table text (numbers there are doubles); empty when it does.
std::string NumberLoss(std::string_view text) {
  const char* b = text.data();
  const char* e = b + text.size();
  const bool integral = text.find_first_of(".eE") == std::string_view::npos;
  if (integral) {
    if (text == "-0") return "-0 reads back as 0";
    int64_t i;
    if (auto r = std::from_chars(b, e, i); r.ec == std::errc() && r.ptr == e) {
      const double d = static_cast<double>(i);
      if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && static_cast<int64_t>(d) == i) return {};
      return "more digits than a double holds; it reads back as " + Shortest(d);
    }
    uint64_t u;
    if (auto r = std::from_chars(b, e, u); r.ec == std::errc() && r.ptr == e) {
      const double d = static_cast<double>(u);
      if (d < 18446744073709551616.0 && static_cast<uint64_t>(d) == u) return {};
      return "more digits than a double holds; it reads back as " + Shortest(d);
    }
  }
  const double d = std::strtod(std::string(text).c_str(), nullptr);
  if (d == 0) {
    if (text.find_first_of("123456789") < text.find_first_of("eE")) return "it is below the double range and reads back as 0";
    if (std::signbit(d)) return "-0 reads back as 0";
    return {};
  }
  // Every finite double is written with the digits it needs to read back.
  return {};
}

bool ValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int n;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) n = 1, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 2, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 3, cp = c & 0x07;
    else return false;
    if (end - p <= n) return false;
    for (int k = 1; k <= n; ++k) {
      if ((p[k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[k] & 0x3F);
    }
    if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    p += n + 1;
  }
  return true;
}

// The first string of `value` that is not well-formed UTF-8, or none.
const DynamicValue* InvalidUtf8(const DynamicValue& value) {
  switch (value.Kind()) {
    case ValueKind::String: return ValidUtf8(value.AsString()) ? nullptr : &value;
    case ValueKind::Array:
    case ValueKind::List:
      for (const DynamicValue& item : value.Items())
        if (const DynamicValue* found = InvalidUtf8(item)) return found;
      return nullptr;
    case ValueKind::Map:
      for (const MapEntry& entry : value.Entries()) {
        if (const DynamicValue* found = InvalidUtf8(entry.key)) return found;
        if (const DynamicValue* found = InvalidUtf8(entry.value)) return found;
      }
      return nullptr;
    default: return nullptr;
  }
}

int RunLuaText(const std::vector<std::string>& args) {
  std::string mode, path;
  OptionSet set("corvid luatext fmt|from-json|to-json FILE",
                "Lua-table text: fmt reads it and writes it back in the canonical form; from-json\n"
                "writes a JSON file as Lua-table text (warning for each number it cannot carry\n"
                "exactly); to-json writes Lua-table text whose mappings have string keys as JSON.\n"
                "The result goes to standard output.");
  set.Positional("MODE", "fmt, from-json or to-json", [&](const std::string& v) {
    if (v != "fmt" && v != "from-json" && v != "to-json") throw UsageError("unknown mode '" + v + "'");
    mode = v;
  });
  set.Positional("FILE", "the file to read; - for standard input", [&](const std::string& v) { path = v; });
  set.Parse(args);
  std::string text;
  if (!ReadFile(path, text)) return Fail(path, "cannot read the file");
  // Editors on Windows like to start UTF-8 files with a byte-order mark.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);

  ErrorCounter counter;
  try {
    if (mode == "from-json") {
      JsonDocument doc = JsonDocument::Parse(text, path);
      JsonNumberWalk(text, [&](const std::string& at, std::string_view number) {
        const std::string loss = NumberLoss(number);
        if (!loss.empty())
          std::fprintf(stderr, "corvid luatext: %s: warning: %s: the number %.*s cannot be carried exactly: %s\n",
                       path.c_str(), at.c_str(), static_cast<int>(number.size()), number.data(), loss.c_str());
      }).Run();
      return PrintLuaText(path, DynamicFromJson(doc.Root()));
    }
    LuaTextReader reader(text);
    reader.RequireStringKeys(mode == "to-json");
    // One slip makes the reader see several more after it: the first is the one to mend.
    reader.StopAtFirstError(true);
    DynamicValue value = reader.Read();
    // A file holds one value: text after it would be dropped from the output.
    if (reader.GetLastToken() != LuaToken::TK_EOF)
      return Fail(path, std::string("Unexpected token(") + LuaTokenName(reader.GetLastToken()) + ") found " +
                            reader.Where() + "; nothing written");
    if (counter.errors() > 0) return Fail(path, std::to_string(counter.errors()) + " error(s); nothing written");
    if (mode == "fmt") return PrintLuaText(path, value);
    if (const DynamicValue* bad = InvalidUtf8(value)) {
      // JSON text is UTF-8; bytes that are not cannot be written or escaped faithfully.
      const size_t at = text.find(bad->AsString());
      const size_t line = 1 + std::count(text.begin(), text.begin() + (at == std::string::npos ? 0 : at), '\n');
      return Fail(path, "line " + std::to_string(line) + ": a string is not valid UTF-8, which JSON cannot hold; nothing written");
    }
    JsonWriter writer(JsonWriter::Style{2, ' ', false});
    WriteDynamicJson(writer, value);
    Print(writer.Take() + "\n");
    return 0;
  } catch (const std::exception& e) {
    return Fail(path, e.what());
  }
}

const CommandRegistration kLuaText("luatext", "Lua-table text: fmt, from-json, to-json FILE", RunLuaText);

}  // namespace
}  // namespace corvid::app
