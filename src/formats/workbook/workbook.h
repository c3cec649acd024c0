#pragma once
// ExcelLibrary: a read-only reader of xlsx workbooks (SpreadsheetML packages).
//
// A Workbook owns its sheets; a Sheet owns every row, column and cell it
// created while reading its part, so the pointers handed out stay valid while
// the workbook lives (and across a move of the workbook). Every cell value is
// text as stored in the part. Hidden rows, columns and sheets are left out of
// every listing and lookup unless the workbook's options say `includeHidden`.
//
// Malformed packages raise WorkbookError naming the file, the part and the
// fault. Not thread-safe: one thread reads one workbook at a time.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/error.h"

namespace pugi {
class xml_node;
}

namespace corvid::ExcelLibrary {

namespace detail {
class Package;
}

// The SpreadsheetML namespaces the reader resolves element and attribute
// names against (transitional ECMA-376).
inline constexpr std::string_view NS_MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr std::string_view NS_PR = "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view NS_OR =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view NS_ORW =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";

enum class NumberFormat {
  General = 0,
  Number = 1,
  Currency = 2,
  Accounting = 3,
  Date = 4,
  Time = 5,
  Percentage = 6,
  Fraction = 7,
  Scientific = 8,
  Text = 9,
  Special = 10,
  Custom = 11,
  Unsupported = 12,
};
const char* NumberFormatName(NumberFormat format);  // "General", "Date", ...

// Column letters of a 1-based index (1 = A, 27 = AA), the inverse of
// Sheet::GetColumnIndex; "" for indexes below 1.
std::string ColumnLetters(int32_t index);

// A package that cannot be read. `part` is the package part at fault (empty
// when the package itself cannot be opened); what() reads
// "<file>: <part>: <fault>".
class WorkbookError : public Error {
 public:
  WorkbookError(const std::string& file, const std::string& part, const std::string& fault);
  std::string file;
  std::string part;
  std::string fault;
};

struct WorkbookOptions {
  bool includeHidden = false;
  bool loadSheets = true;  // read every sheet's cells while opening
};

class Workbook;
class Sheet;
class Row;
class Column;

class Cell {
 public:
  Cell(ExcelLibrary::Row* row, ExcelLibrary::Column* column, std::optional<std::string> value,
       NumberFormat format)
      : row(row), column(column), value(std::move(value)), format(format) {}

  ExcelLibrary::Row* row;
  ExcelLibrary::Column* column;
  std::optional<std::string> value;
  NumberFormat format;
};

class Row {
 public:
  Row(int32_t index, bool hidden) : index(index), hidden(hidden) {}

  // Ordered by column index; cells in hidden columns only with includeHidden.
  std::vector<ExcelLibrary::Cell*> Cells() const;
  // The cell at `columnIndex` under the same hidden rule, or none.
  ExcelLibrary::Cell* Cell(int32_t columnIndex) const;
  // Adds unless a cell with the same column index is present; sets its row.
  bool AddCell(ExcelLibrary::Cell* cell);

  int32_t index;  // 1-based row number
  bool hidden;
  ExcelLibrary::Sheet* sheet = nullptr;  // set when the sheet adds the row

 private:
  friend class ExcelLibrary::Sheet;
  std::vector<ExcelLibrary::Cell*> cells;  // sorted by column index
};

class Column {
 public:
  Column(int32_t index, bool hidden) : index(index), hidden(hidden) {}

  // Ordered by row index; cells in hidden rows only with includeHidden.
  std::vector<ExcelLibrary::Cell*> Cells() const;
  ExcelLibrary::Cell* Cell(int32_t rowIndex) const;
  // Adds unless a cell with the same row index is present; sets its column.
  bool AddCell(ExcelLibrary::Cell* cell);

  int32_t index;  // 1-based: A is 1, AA 27
  bool hidden;
  ExcelLibrary::Sheet* sheet = nullptr;

 private:
  std::vector<ExcelLibrary::Cell*> cells;  // sorted by row index
};

class Sheet {
 public:
  Sheet(ExcelLibrary::Workbook* workbook, std::string name, std::string id, bool hidden);
  Sheet(const Sheet&) = delete;
  Sheet& operator=(const Sheet&) = delete;

  // Reads the sheet's part from the workbook's file. Raises WorkbookError.
  void Open();

  const std::string& Name() const { return name; }
  const std::string& Id() const { return id; }
  const std::string& Path() const { return path; }
  bool Hidden() const { return hidden; }
  ExcelLibrary::Workbook* Workbook() const { return workbook; }

  std::vector<ExcelLibrary::Row*> Rows() const;
  std::vector<ExcelLibrary::Column*> Columns() const;
  // The Cells of every listed row, in row order.
  std::vector<ExcelLibrary::Cell*> Cells() const;
  ExcelLibrary::Row* Row(int32_t index) const;
  ExcelLibrary::Column* Column(int32_t index) const;
  ExcelLibrary::Cell* Cell(int32_t rowIndex, int32_t columnIndex) const;
  // `name` is a reference such as B7 (upper-case letters, then digits); any
  // other text raises std::invalid_argument.
  ExcelLibrary::Cell* Cell(std::string_view name) const;

  // Column letters to index (A = 1, Z = 26, AA = 27). Raises
  // std::invalid_argument for anything but 1 to 3 upper-case letters within
  // the sheet's 16384 columns.
  static int32_t GetColumnIndex(std::string_view name);
  static bool IsSharedString(const pugi::xml_node& cell);
  // Indexes of the columns that the `cols` element of the worksheet `root`
  // marks hidden, ascending. `ns` is the namespace of `root`'s elements.
  static std::vector<int32_t> GetHiddenColumns(const pugi::xml_node& root, std::string_view ns);

  // The sheet's column at `index`, or a new one (owned by the sheet, not yet added).
  ExcelLibrary::Column* GetColumn(int32_t index);
  // Add unless one with the same index exists; set its sheet when added.
  bool AddRow(ExcelLibrary::Row* row);
  bool AddColumn(ExcelLibrary::Column* column);

  void SetPath(std::string value) { path = std::move(value); }
  bool IncludeHidden() const;

 private:
  friend class ExcelLibrary::Workbook;
  class Reader;  // the steps of OpenFrom (sheet.cpp)
  void OpenFrom(const detail::Package& package);

  std::string name;
  std::string id;    // relationship id, such as rId3
  std::string path;  // part path inside the package, lower case
  bool hidden;
  ExcelLibrary::Workbook* workbook;
  std::vector<ExcelLibrary::Row*> rows;        // sorted by index
  std::vector<ExcelLibrary::Column*> columns;  // sorted by index
  std::vector<ExcelLibrary::Column*> columnAt;  // listed columns by index, while reading
  // Everything created while reading, listed or not (a second row element
  // with a taken number keeps its own Row object for its cells).
  std::deque<ExcelLibrary::Row> ownedRows;
  std::deque<ExcelLibrary::Column> ownedColumns;
  std::deque<ExcelLibrary::Cell> ownedCells;
};

class Workbook {
 public:
  Workbook();
  ~Workbook();
  Workbook(Workbook&& other) noexcept;
  Workbook& operator=(Workbook&& other) noexcept;
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  // Read the workbook at `file` (raises WorkbookError; the workbook is then
  // left as far as it got).
  void Open(const std::string& file);
  void Open(const std::string& file, const WorkbookOptions& options);
  void Open();

  // Without hidden sheets unless includeHidden; ordered by relationship id
  // as text (rId10 before rId2).
  std::vector<ExcelLibrary::Sheet*> Sheets() const;
  // The one listed sheet with exactly that name, or none.
  ExcelLibrary::Sheet* Sheet(std::string_view name) const;

  const WorkbookOptions& Options() const { return options; }
  void SetOptions(const WorkbookOptions& value) { options = value; }
  const std::string& File() const { return file; }
  void SetFile(std::string value) { file = std::move(value); }
  const std::map<int32_t, std::string>& SharedStrings() const { return sharedStrings; }
  const std::map<int32_t, NumberFormat>& NumberFormats() const { return numberFormats; }
  int32_t BaseYear() const { return baseYear; }

 private:
  friend class ExcelLibrary::Sheet;
  void AdoptSheets();

  std::string file;
  std::vector<std::unique_ptr<ExcelLibrary::Sheet>> sheets;  // workbook order
  std::map<int32_t, std::string> sharedStrings;
  std::map<int32_t, NumberFormat> numberFormats;
  // Shared strings and formats again as dense tables, for the per-cell lookup
  // (both are numbered from 0 without gaps).
  std::vector<const std::string*> sharedStringTable;
  std::vector<NumberFormat> formatTable;
  WorkbookOptions options;
  int32_t baseYear = 1900;
};

}  // namespace corvid::ExcelLibrary
