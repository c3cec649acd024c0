#pragma once
// Excel: the record-sheet conversion. The first visible sheet of a workbook
// (by relationship id) becomes a table of records: a list ("array" format) or
// a map from a key column's value to the record ("map" format).
//
// The sheet's lines are its visible rows in row order, their cells the
// visible cells in column order. Blank lines and lines whose first cell
// starts with "#" are skipped; the first remaining line is the format line
// (a JSON object such as {"format":"map","key":"id"} in its first cell), then
// come the type line, the name line and one record per line. A record is a
// map from string to object holding every named field (none when its cell is
// empty); cell texts become JSON objects and arrays, 64-bit integers, doubles
// or text (ParseValue).
//
// Layout faults raise SheetError (malformed workbooks WorkbookError); a JSON
// cell that does not parse is only logged and kept as text.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "formats/workbook/dbase.h"
#include "formats/workbook/workbook.h"
#include "platform/data/dynamic_value.h"
#include "platform/data/error.h"

namespace corvid {

class SheetError : public Error {
 public:
  using Error::Error;
};

class Excel {
 public:
  struct Context {
    std::string Name;                               // file name without folder and extension
    std::optional<std::string> Format;              // "map", "array", ...; none before the format line
    std::string Key;                                // "map": the key column's name
    int32_t Length = 0;                             // cells in the type line
    std::optional<std::vector<std::string>> Types;  // none before the type line
    std::optional<std::vector<std::string>> Names;  // none before the name line
    // "map": a map from object to object; "array": a list; none otherwise.
    DynamicValue Value;

    // The name line's names as map keys, made once for every record.
    std::vector<DynamicValue> nameKeys;
    std::string sheet;  // the converted sheet, for messages
    int32_t row = 0;    // the line being read, for messages
  };

  // ParseExcel of the normalised path, its Value read as T (none gives T's
  // default; a value of another kind is a CastError).
  template <class T>
  static T RestoreFrom(std::string_view path) {
    Context context = ParseExcel(Normalized(path));
    return Dbase::Cast<T>(context.Value);
  }
  // Converts the first visible sheet (by relationship id), or the visible
  // sheet named `sheetName` when one is given (SheetError when none is).
  static Context ParseExcel(const std::string& path, std::string_view sheetName = {});

  static bool IsBlankLine(const std::vector<ExcelLibrary::Cell*>& cells);
  static void ParseKeyAndFormat(Context& context, const ExcelLibrary::Cell* cell);
  static void ParseTypes(Context& context, const std::vector<ExcelLibrary::Cell*>& cells);
  static void ParseNames(Context& context, const std::vector<ExcelLibrary::Cell*>& cells);
  static void ParseObject(Context& context, const std::vector<ExcelLibrary::Cell*>& cells);
  // `type` is not used: the text alone decides.
  static DynamicValue ParseValue(Context& context, std::string_view type, const ExcelLibrary::Cell* cell);

 private:
  static std::string Normalized(std::string_view path);
  [[noreturn]] static void Fail(const Context& context, const std::string& fault);
};

}  // namespace corvid
