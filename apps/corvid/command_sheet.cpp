// `corvid sheet FILE.xlsx [--to json|lua]`: converts a record sheet as
// Excel::ParseExcel does and prints the table (JSON by default, with a map's
// keys as text; or Lua-table text).
// `corvid sheet dump FILE.xlsx [--hidden]`: prints every sheet with its rows
// and cells (reference, value, number format), hidden ones only with --hidden.
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "options.h"
#include "formats/luatext/lua_file.h"
#include "formats/workbook/excel.h"
#include "formats/workbook/workbook.h"
#include "platform/data/dynamic_value_json.h"
#include "platform/data/json_document.h"
#include "platform/core/log.h"
#include "platform/data/reflection.h"

namespace corvid::app {
namespace {

using namespace corvid::ExcelLibrary;

// Prints an xlsx workbook either as a raw listing of its sheets or as a converted table of
// records. Run chooses the mode from the first argument and hands over to Dump or Convert. For
// JSON the converted table first goes through WithTextKeys, which rebuilds it with the help of
// KeyText; Lua text is made from the table unchanged. Results go to standard output, while
// Convert's messages go to standard error so that its output can be redirected.
std::string KeyText(const DynamicValue& key) {
  if (key.IsString()) return std::string(key.AsString());
  // UInt64 is kept out of this branch because a key above 9223372036854775807 has no int64_t form;
  // the next line formats it as unsigned.
  if (key.IsInteger() && key.Kind() != ValueKind::UInt64) return std::to_string(*key.ToInt64());
  if (key.Kind() == ValueKind::UInt64) return std::to_string(key.GetScalar<uint64_t>());
  return key.ToString();
}

// JSON objects need text keys: a map keyed by ids keys by their digits.
DynamicValue WithTextKeys(const DynamicValue& value) {
  // Works on a copy, recursing into values but not into keys: {1001: {2: "a"}} becomes {"1001":
  // {"2": "a"}}. Scalars end the recursion and are returned as they are.
  if (value.IsMap()) {
    DynamicValue out = DynamicValue::MakeMap(TypeOf<std::string>(), nullptr);
    for (const MapEntry& e : value.Entries()) out.Set(DynamicValue(KeyText(e.key)), WithTextKeys(e.value));
    return out;
  }
  // Sequences need no new keys themselves but are rebuilt too, since their items may hold maps at
  // any depth.
  if (value.IsSequence()) {
    DynamicValue out = DynamicValue::MakeArray(nullptr, value.Size());
    for (const DynamicValue& item : value.Items()) out.Push(WithTextKeys(item));
    return out;
  }
  return value;
}

// Keeps a cell without a value (none) apart from one with empty text (""). Quotes, backslashes and
// newlines are escaped, so a"b prints as "a\"b" and a line break in a cell does not split its
// output line.
std::string Quoted(const std::optional<std::string>& value) {
  if (!value) return "none";
  std::string out = "\"";
  for (char c : *value) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      // Skips the append below, which would add the raw newline after its escape.
      continue;
    }
    out += c;
  }
  out += '"';
  return out;
}

// The hidden flag is passed on to the workbook, and this function does no filtering of its own: it
// prints whatever the workbook hands back and marks the hidden parts. The sheets, rows and cells
// are reached through raw pointers, so the workbook must stay alive until the printing is done.
int Dump(const std::string& path, bool hidden) {
  Workbook workbook;
  workbook.Open(path, WorkbookOptions{.includeHidden = hidden, .loadSheets = true});
  const std::vector<Sheet*> sheets = workbook.Sheets();
  std::printf("workbook %s: %zu sheet(s), base year %d, %zu shared string(s)\n", path.c_str(), sheets.size(),
              workbook.BaseYear(), workbook.SharedStrings().size());
  for (const Sheet* sheet : sheets) {
    std::printf("sheet \"%s\" %s %s%s\n", sheet->Name().c_str(), sheet->Id().c_str(), sheet->Path().c_str(),
                sheet->Hidden() ? " (hidden)" : "");
    std::string columns;
    for (const Column* column : sheet->Columns()) {
      // The space goes before each name, so the line reads "columns: A B(hidden)", and nothing
      // follows the colon when there are no columns.
      columns += ' ';
      columns += ColumnLetters(column->index);
      if (column->hidden) columns += "(hidden)";
    }
    std::printf("  columns:%s\n", columns.c_str());
    for (const Row* row : sheet->Rows()) {
      std::printf("  row %d%s\n", row->index, row->hidden ? " (hidden)" : "");
      // A cell's reference is put together from its column's letters and its row's number, so
      // column C in row 7 prints as C7.
      for (const Cell* cell : row->Cells())
        std::printf("    %s%d %s %s\n", ColumnLetters(cell->column->index).c_str(), row->index,
                    Quoted(cell->value).c_str(), NumberFormatName(cell->format));
    }
  }
  return 0;
}

int Convert(const std::string& path, const std::string& to, const std::string& sheet) {
  const int stderr_id = Log::SubscribeStderr();
  // A conversion that logged an error (an unknown format) has dropped
  // records: that is a failure, not an empty table.
  int errors = 0;
  // The callback holds a reference to the local counter, so this subscription must be gone before
  // the function is left by any path. Warnings do not count as errors.
  const int count_id = Log::Subscribe([&](LogLevel level, std::string_view) {
    if (level == LogLevel::Error || level == LogLevel::Exception) ++errors;
  });
  Excel::Context context;
  try {
    context = Excel::ParseExcel(path, sheet);
  } catch (...) {
    // Removes both subscriptions before passing the same exception on; otherwise later log
    // messages would reach a callback whose counter no longer exists.
    Log::Unsubscribe(count_id);
    Log::Unsubscribe(stderr_id);
    throw;
  }
  Log::Unsubscribe(count_id);
  Log::Unsubscribe(stderr_id);
  // Sheets come in relationship-id order (rId10 before rId2): say which one it was.
  std::fprintf(stderr, "corvid sheet: %s: converted sheet \"%s\"\n", path.c_str(), context.sheet.c_str());
  // Checked before anything is written to standard output, so a failed conversion leaves a
  // redirected file empty instead of holding a partial table.
  if (errors > 0) {
    std::fprintf(stderr, "corvid sheet: %s: %d error(s); nothing written\n", path.c_str(), errors);
    return 1;
  }
  // Any value other than "lua" gives JSON; Run has already limited the choice to the two names.
  // Lua text ends with CRLF, JSON with a plain newline.
  if (to == "lua") {
    std::string text = LuaFile::SaveTo(context.Value);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputs("\r\n", stdout);
  } else {
    JsonWriter writer(JsonWriter::Style{.indent = 2, .indent_char = ' ', .crlf = false});
    WriteDynamicJson(writer, WithTextKeys(context.Value));
    std::string text = writer.Take();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
  }
  return 0;
}

int Run(const std::vector<std::string>& args) {
  // Only the exact first word selects the dump, so a workbook file itself named dump has to be
  // given as ./dump to be converted.
  if (!args.empty() && args[0] == "dump") {
    std::string file;
    bool hidden = false;
    OptionSet set("corvid sheet dump FILE.xlsx [--hidden]",
                  "Prints every sheet of a workbook with its rows and cells (reference, value, number\nformat).");
    set.Positional("FILE.xlsx", "the workbook", [&](const std::string& v) { file = v; });
    set.Flag("--hidden", "include hidden sheets, rows and columns", [&] { hidden = true; });
    // The word dump is left out, so the workbook is the first positional argument this option set
    // sees.
    set.Parse({args.begin() + 1, args.end()});
    return Dump(file, hidden);
  }
  std::string file, to = "json", sheet;
  OptionSet set("corvid sheet FILE.xlsx [--to json|lua] [--sheet NAME]\n       corvid sheet dump FILE.xlsx [--hidden]",
                "Converts a record sheet into its table of records (the first visible sheet, named on\n"
                "standard error) and prints it as JSON (a map's keys as text) or as Lua-table text.\n"
                "A conversion that logged an error exits 1. `dump` prints a whole workbook (dump --help).");
  set.Positional("FILE.xlsx", "the workbook", [&](const std::string& v) { file = v; });
  set.Value("--to", "json|lua", "the output form (default json)", [&](const std::string& v) {
    if (v != "json" && v != "lua") throw UsageError("--to needs json or lua, not '" + v + "'");
    to = v;
  });
  set.Value("--sheet", "NAME", "convert the visible sheet NAME instead", [&](const std::string& v) {
    // An empty name is refused because an empty string is how Convert is told that no sheet was
    // chosen.
    if (v.empty()) throw UsageError("--sheet needs a sheet name");
    sheet = v;
  });
  set.Parse(args);
  return Convert(file, to, sheet);
}

const CommandRegistration kSheet("sheet", "convert an xlsx record sheet to JSON or Lua-table text, or dump a workbook",
                                 Run);

}  // namespace
}  // namespace corvid::app
