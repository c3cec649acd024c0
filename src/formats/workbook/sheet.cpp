#include <algorithm>
#include <stdexcept>

#include "formats/workbook/package.h"
#include "formats/workbook/workbook.h"
#include "formats/workbook/xml_scope.h"

namespace corvid::ExcelLibrary {

using detail::XmlBoolean;
using detail::XmlScope;

namespace {

// The sheet limits of SpreadsheetML: columns A to XFD, rows 1 to 1048576.
constexpr int32_t kMaxColumn = 16384;
constexpr int32_t kMaxRow = 1048576;

bool IncludeHiddenOf(const Sheet* sheet) { return sheet && sheet->IncludeHidden(); }

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The first match of ([A-Z]+)(\d+) in `text`: its letters and digits.
bool MatchReference(std::string_view text, std::string_view* letters, std::string_view* digits) {
  size_t i = 0;
  while (i < text.size()) {
    if (!IsUpper(text[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && IsUpper(text[end])) ++end;
    size_t digits_end = end;
    while (digits_end < text.size() && IsDigit(text[digits_end])) ++digits_end;
    if (digits_end > end) {
      *letters = text.substr(i, end - i);
      *digits = text.substr(end, digits_end - end);
      return true;
    }
    i = end;
  }
  return false;
}

// Sorted insertion of `item` keyed by `key`; cells, rows and columns arrive in
// ascending order in every file we have seen, so appending is the fast path.
template <typename T, typename Key>
bool InsertUnique(std::vector<T*>& list, T* item, Key key) {
  const int32_t k = key(item);
  if (list.empty() || key(list.back()) < k) {
    list.push_back(item);
    return true;
  }
  auto it = std::lower_bound(list.begin(), list.end(), k, [&](T* a, int32_t v) { return key(a) < v; });
  if (it != list.end() && key(*it) == k) return false;
  list.insert(it, item);
  return true;
}

template <typename T, typename Key>
T* FindSorted(const std::vector<T*>& list, int32_t k, Key key) {
  auto it = std::lower_bound(list.begin(), list.end(), k, [&](T* a, int32_t v) { return key(a) < v; });
  return it != list.end() && key(*it) == k ? *it : nullptr;
}

int32_t ColumnOf(const Cell* c) { return c->column->index; }
int32_t RowOf(const Cell* c) { return c->row->index; }
int32_t IndexOf(const Row* r) { return r->index; }
int32_t IndexOf(const Column* c) { return c->index; }

}  // namespace

// --- Row and Column -------------------------------------------------------

std::vector<Cell*> Row::Cells() const {
  if (IncludeHiddenOf(sheet)) return cells;
  std::vector<ExcelLibrary::Cell*> out;
  out.reserve(cells.size());
  for (ExcelLibrary::Cell* c : cells)
    if (!c->column->hidden) out.push_back(c);
  return out;
}

Cell* Row::Cell(int32_t columnIndex) const {
  ExcelLibrary::Cell* c = FindSorted(cells, columnIndex, ColumnOf);
  return c && (!c->column->hidden || IncludeHiddenOf(sheet)) ? c : nullptr;
}

bool Row::AddCell(ExcelLibrary::Cell* cell) {
  if (!InsertUnique(cells, cell, ColumnOf)) return false;
  cell->row = this;
  return true;
}

std::vector<Cell*> Column::Cells() const {
  if (IncludeHiddenOf(sheet)) return cells;
  std::vector<ExcelLibrary::Cell*> out;
  out.reserve(cells.size());
  for (ExcelLibrary::Cell* c : cells)
    if (!c->row->hidden) out.push_back(c);
  return out;
}

Cell* Column::Cell(int32_t rowIndex) const {
  ExcelLibrary::Cell* c = FindSorted(cells, rowIndex, RowOf);
  return c && (!c->row->hidden || IncludeHiddenOf(sheet)) ? c : nullptr;
}

bool Column::AddCell(ExcelLibrary::Cell* cell) {
  if (!InsertUnique(cells, cell, RowOf)) return false;
  cell->column = this;
  return true;
}

// --- Sheet ----------------------------------------------------------------

Sheet::Sheet(ExcelLibrary::Workbook* workbook, std::string name, std::string id, bool hidden)
    : name(std::move(name)), id(std::move(id)), hidden(hidden), workbook(workbook) {}

bool Sheet::IncludeHidden() const { return workbook && workbook->Options().includeHidden; }

std::vector<Row*> Sheet::Rows() const {
  if (IncludeHidden()) return rows;
  std::vector<ExcelLibrary::Row*> out;
  out.reserve(rows.size());
  for (ExcelLibrary::Row* r : rows)
    if (!r->hidden) out.push_back(r);
  return out;
}

std::vector<Column*> Sheet::Columns() const {
  if (IncludeHidden()) return columns;
  std::vector<ExcelLibrary::Column*> out;
  for (ExcelLibrary::Column* c : columns)
    if (!c->hidden) out.push_back(c);
  return out;
}

std::vector<Cell*> Sheet::Cells() const {
  std::vector<ExcelLibrary::Cell*> out;
  for (ExcelLibrary::Row* r : Rows()) {
    std::vector<ExcelLibrary::Cell*> cells = r->Cells();
    out.insert(out.end(), cells.begin(), cells.end());
  }
  return out;
}

Row* Sheet::Row(int32_t index) const {
  ExcelLibrary::Row* r = FindSorted(rows, index, [](const ExcelLibrary::Row* x) { return IndexOf(x); });
  return r && (!r->hidden || IncludeHidden()) ? r : nullptr;
}

Column* Sheet::Column(int32_t index) const {
  ExcelLibrary::Column* c = FindSorted(columns, index, [](const ExcelLibrary::Column* x) { return IndexOf(x); });
  return c && (!c->hidden || IncludeHidden()) ? c : nullptr;
}

Cell* Sheet::Cell(int32_t rowIndex, int32_t columnIndex) const {
  ExcelLibrary::Row* r = Row(rowIndex);
  return r ? r->Cell(columnIndex) : nullptr;
}

Cell* Sheet::Cell(std::string_view name) const {
  std::string_view letters, digits;
  int32_t rowIndex = 0;
  if (!MatchReference(name, &letters, &digits) || !detail::ParseInt32(digits, &rowIndex))
    throw std::invalid_argument("not a cell reference: \"" + std::string(name) + "\"");
  return Cell(rowIndex, GetColumnIndex(letters));
}

int32_t Sheet::GetColumnIndex(std::string_view name) {
  if (name.empty() || name.size() > 3)
    throw std::invalid_argument("column \"" + std::string(name) + "\" is out of range");
  int32_t index = 0;
  for (char c : name) {
    if (!IsUpper(c)) throw std::invalid_argument("column \"" + std::string(name) + "\" is not column letters");
    index = index * 26 + (c - 'A' + 1);
  }
  if (index > kMaxColumn) throw std::invalid_argument("column \"" + std::string(name) + "\" is out of range");
  return index;
}

bool Sheet::IsSharedString(const pugi::xml_node& cell) {
  return std::string_view(cell.attribute("t").value()) == "s";
}

std::vector<int32_t> Sheet::GetHiddenColumns(const pugi::xml_node& root, std::string_view ns) {
  // A bit per column: overlapping or huge ranges cost no more than the sheet's width.
  std::vector<bool> hidden(kMaxColumn + 1, false);
  bool any = false;
  XmlScope scope(nullptr, root);
  scope.ForEachChild(ns, "cols", [&](const XmlScope& cols) {
    cols.ForEachChild(ns, "col", [&](const XmlScope& col) {
      if (!XmlBoolean(col.Attribute({}, "hidden").value())) return;
      int32_t lo = 0, hi = 0;
      pugi::xml_attribute min = col.Attribute({}, "min"), max = col.Attribute({}, "max");
      if ((min && !detail::ParseInt32(min.value(), &lo)) || (max && !detail::ParseInt32(max.value(), &hi)))
        throw std::runtime_error("col element with a bound that is not a number");
      lo = std::max(lo, 0);
      hi = std::min(hi, kMaxColumn);
      for (int32_t i = lo; i <= hi; ++i) hidden[static_cast<size_t>(i)] = true;
      any = any || lo <= hi;
    });
  });
  std::vector<int32_t> out;
  if (!any) return out;
  for (int32_t i = 0; i <= kMaxColumn; ++i)
    if (hidden[static_cast<size_t>(i)]) out.push_back(i);
  return out;
}

Column* Sheet::GetColumn(int32_t index) {
  if (ExcelLibrary::Column* c = FindSorted(columns, index, [](const ExcelLibrary::Column* x) { return IndexOf(x); }))
    return c;
  return &ownedColumns.emplace_back(index, false);
}

bool Sheet::AddRow(ExcelLibrary::Row* row) {
  if (!InsertUnique(rows, row, [](const ExcelLibrary::Row* x) { return IndexOf(x); })) return false;
  row->sheet = this;
  return true;
}

bool Sheet::AddColumn(ExcelLibrary::Column* column) {
  if (!InsertUnique(columns, column, [](const ExcelLibrary::Column* x) { return IndexOf(x); })) return false;
  column->sheet = this;
  return true;
}

void Sheet::Open() {
  if (!workbook) throw std::logic_error("Sheet::Open: the sheet belongs to no workbook");
  detail::Package package(workbook->File());
  OpenFrom(package);
}

void Sheet::OpenFrom(const detail::Package& package) {
  if (path.empty())
    package.Fail("xl/_rels/workbook.xml.rels", "sheet \"" + name + "\" (" + id + ") has no worksheet part");
  rows.clear();
  columns.clear();
  ownedRows.clear();
  ownedColumns.clear();
  ownedCells.clear();

  std::vector<uint8_t> bytes = package.Read(path);
  pugi::xml_document doc;
  package.Parse(path, bytes, doc);

  const auto& strings = workbook->sharedStringTable;
  const auto& formats = workbook->numberFormats;
  try {
    XmlScope root(nullptr, doc.document_element());
    if (!root.Is(NS_MAIN, "worksheet")) package.Fail(path, "the root element is not a SpreadsheetML worksheet");
    std::vector<bool> hiddenColumn(kMaxColumn + 1, false);
    for (int32_t i : GetHiddenColumns(doc.document_element(), NS_MAIN)) hiddenColumn[static_cast<size_t>(i)] = true;

    auto data = root.FirstChild(NS_MAIN, "sheetData");
    if (!data) package.Fail(path, "no sheetData element");
    data->ForEachChild(NS_MAIN, "row", [&](const XmlScope& rowElement) {
      if (!rowElement.HasDescendant(NS_MAIN, "v")) return;
      const char* number = rowElement.Attribute({}, "r").value();
      int32_t rowIndex = 0;
      if (!detail::ParseInt32(number, &rowIndex))
        package.Fail(path, "row number \"" + std::string(number) + "\" is not a number");
      if (rowIndex < 1 || rowIndex > kMaxRow)
        package.Fail(path, "row number " + std::to_string(rowIndex) + " is out of range");
      ExcelLibrary::Row* row =
          &ownedRows.emplace_back(rowIndex, XmlBoolean(rowElement.Attribute({}, "hidden").value()));

      rowElement.ForEachChild(NS_MAIN, "c", [&](const XmlScope& c) {
        auto v = c.FirstChild(NS_MAIN, "v");
        if (!v) return;
        const char* reference = c.Attribute({}, "r").value();
        std::string_view letters, digits;
        if (!MatchReference(reference, &letters, &digits))
          package.Fail(path, "cell reference \"" + std::string(reference) + "\" is not a cell reference");
        int32_t columnIndex = 0;
        try {
          columnIndex = GetColumnIndex(letters);
        } catch (const std::invalid_argument&) {
          package.Fail(path, "cell reference \"" + std::string(reference) + "\" is out of range");
        }

        NumberFormat format = NumberFormat::General;
        if (pugi::xml_attribute s = c.Attribute({}, "s")) {
          int32_t style = 0;
          if (!detail::ParseInt32(s.value(), &style))
            package.Fail(path, "style number \"" + std::string(s.value()) + "\" is not a number");
          auto it = formats.find(style);
          if (it == formats.end())
            package.Fail(path, "style number " + std::to_string(style) + " of cell " + reference +
                                   " has no number format");
          format = it->second;
        }

        std::string buffer;
        const std::string_view text = detail::ElementText(v->Node(), buffer);
        std::optional<std::string> value;
        if (std::string_view(c.Attribute({}, "t").value()) == "s") {
          int32_t n = 0;
          if (!detail::ParseInt32(text, &n))
            package.Fail(path, "shared string number \"" + std::string(text) + "\" of cell " + reference +
                                   " is not a number");
          if (n >= 0 && static_cast<size_t>(n) < strings.size()) value = *strings[static_cast<size_t>(n)];
        } else {
          value.emplace(text);
        }

        ExcelLibrary::Column* column = GetColumn(columnIndex);
        column->hidden = hiddenColumn[static_cast<size_t>(columnIndex)];
        ExcelLibrary::Cell* cell = &ownedCells.emplace_back(row, column, std::move(value), format);
        row->AddCell(cell);
        column->AddCell(cell);
        AddRow(row);
        AddColumn(column);
      });
    });
  } catch (const WorkbookError&) {
    throw;
  } catch (const std::exception& e) {
    package.Fail(path, e.what());
  }
}

}  // namespace corvid::ExcelLibrary
