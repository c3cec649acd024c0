// `corvid luatext fmt|from-json|to-json FILE`: Lua-table text tools.
//   fmt        reads the text without a type and prints it in the writer's form
//   from-json  prints a JSON file as Lua-table text
//   to-json    prints Lua-table text whose mappings have string keys as JSON
// Errors go to standard error with their line; the exit status is then 1.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "command.h"
#include "formats/luatext/lua_text_reader.h"
#include "formats/luatext/lua_text_writer.h"
#include "platform/dynamic_value_json.h"
#include "platform/json_document.h"
#include "platform/log.h"

namespace corvid::app {
namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: corvid luatext fmt|from-json|to-json FILE\n"
               "  fmt        read Lua-table text and write it back in the canonical form\n"
               "  from-json  write a JSON file as Lua-table text\n"
               "  to-json    write Lua-table text (mappings with string keys) as JSON\n");
  return 2;
}

bool ReadFile(const std::string& path, std::string& out) {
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
  std::fprintf(stderr, "corvid luatext: %s: %s\n", path.c_str(), message.c_str());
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
  writer.WriteObject(value);
  writer.WriteNewLine();
  Print(writer.Text());
  return 0;
}

int RunLuaText(const std::vector<std::string>& args) {
  if (args.size() != 2) return Usage();
  const std::string& mode = args[0];
  const std::string& path = args[1];
  if (mode != "fmt" && mode != "from-json" && mode != "to-json") return Usage();
  std::string text;
  if (!ReadFile(path, text)) return Fail(path, "cannot read the file");
  // Editors on Windows like to start UTF-8 files with a byte-order mark.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);

  ErrorCounter counter;
  try {
    if (mode == "from-json") {
      JsonDocument doc = JsonDocument::Parse(text, path);
      return PrintLuaText(path, DynamicFromJson(doc.Root()));
    }
    LuaTextReader reader(text);
    reader.RequireStringKeys(mode == "to-json");
    DynamicValue value = reader.Read();
    // A file holds one value: text after it would be dropped from the output.
    if (reader.GetLastToken() != LuaToken::TK_EOF)
      Log::Error(std::string("Unexpected token(") + LuaTokenName(reader.GetLastToken()) + ") found in line " +
                 std::to_string(reader.GetCurrentLine()));
    if (counter.errors() > 0) return Fail(path, std::to_string(counter.errors()) + " error(s); nothing written");
    if (mode == "fmt") return PrintLuaText(path, value);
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
