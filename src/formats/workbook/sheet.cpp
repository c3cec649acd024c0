/*
 * Turns one worksheet part into linked Row, Column and Cell objects and answers lookups over them.
 * Open creates a package and hands it to OpenFrom, which empties the sheet, parses the XML and
 * passes the row elements to Reader. Reader creates objects in the sheet's owning deques and links
 * them into pointer lists sorted by index, which the lookups binary search. The hidden rule is
 * applied at lookup time from the workbook's current options, so changing includeHidden needs no
 * second read. Reading relies on the workbook's shared strings, formats and base year, so these
 * must be filled first.
 */
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "formats/workbook/package.h"
#include "formats/workbook/workbook.h"
#include "formats/workbook/xml_scope.h"
#include "platform/data/error.h"

namespace corvid::ExcelLibrary {

using detail::XmlBoolean;
using detail::XmlScope;

namespace {

// The sheet limits of SpreadsheetML: columns A to XFD, rows 1 to 1048576.
constexpr int32_t kMaxColumn = 16384;
constexpr int32_t kMaxRow = 1048576;

// Without a sheet the answer is false, so a row or column not yet added to one leaves hidden cells
// out.
bool IncludeHiddenOf(const Sheet* sheet) { return sheet && sheet->IncludeHidden(); }

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The first match of ([A-Z]+)(\d+) in `text`: its letters and digits.
bool MatchReference(std::string_view text, std::string_view* letters, std::string_view* digits) {
  size_t i = 0;
  // The match may start anywhere: "AB-C12" skips AB, which no digit follows, and yields "C" and
  // "12".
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
    // A run of letters without digits is skipped whole, since a start further inside it would end
    // at the same place and fail too.
    i = end;
  }
  return false;
}

// Sorted insertion of `item` keyed by `key`; cells, rows and columns arrive in
// ascending order in every file we have seen, so appending is the fast path.
template <typename T, typename Key>
bool InsertUnique(std::vector<T*>& list, T* item, Key key) {
  const int32_t k = key(item);
  // The comparison is strict, so a key equal to the last one falls through to the search below and
  // is refused there.
  if (list.empty() || key(list.back()) < k) {
    list.push_back(item);
    return true;
  }
  // Handles keys that arrive out of order: with 1, 3, 7 listed, 5 lands on the slot of 7 and is
  // inserted before it.
  auto it = std::lower_bound(list.begin(), list.end(), k, [&](T* a, int32_t v) { return key(a) < v; });
  // A duplicate leaves the list untouched. The list holds plain pointers, so the refused item
  // stays with its owner.
  if (it != list.end() && key(*it) == k) return false;
  list.insert(it, item);
  return true;
}

// Relies on the ascending order that InsertUnique keeps. Changing the index of a listed row or
// column would break this search.
template <typename T, typename Key>
T* FindSorted(const std::vector<T*>& list, int32_t k, Key key) {
  // The search finds the first key not below k, which may be a larger one: 4 in 1, 3, 7 stops at
  // 7, so equality is tested before returning.
  auto it = std::lower_bound(list.begin(), list.end(), k, [&](T* a, int32_t v) { return key(a) < v; });
  return it != list.end() && key(*it) == k ? *it : nullptr;
}

// The cells of a row or column that the hidden rule lets through.
template <typename HiddenFn>
std::vector<Cell*> Visible(const std::vector<Cell*>& cells, const Sheet* sheet, HiddenFn hidden) {
  if (IncludeHiddenOf(sheet)) return cells;
  std::vector<Cell*> out;
  out.reserve(cells.size());
  for (Cell* c : cells)
    if (!hidden(c)) out.push_back(c);
  return out;
}

// These keys are read through the cell's links, so a cell needs its column set before a row can
// list it, and its row set before a column can.
int32_t ColumnOf(const Cell* c) { return c->column->index; }
int32_t RowOf(const Cell* c) { return c->row->index; }
int32_t IndexOf(const Row* r) { return r->index; }
int32_t IndexOf(const Column* c) { return c->index; }

}  // namespace

// Letters have no zero digit, so 1 is taken off before both the remainder and the division. 28
// gives 27 % 26 = 1, B, then 27 / 26 = 1, A: "AB". The buffer is filled from its end, and a 32-bit
// index needs at most seven letters.
std::string ColumnLetters(int32_t index) {
  char letters[8];
  size_t n = sizeof letters;
  for (; index > 0 && n > 0; index = (index - 1) / 26) letters[--n] = static_cast<char>('A' + (index - 1) % 26);
  return std::string(letters + n, sizeof letters - n);
}

// --- Row and Column -------------------------------------------------------

std::vector<Cell*> Row::Cells() const {
  // Tests the flag of each cell's column, not this row's own: a hidden row still lists its cells
  // to a caller that holds it.
  return Visible(cells, sheet, [](const ExcelLibrary::Cell* c) { return c->column->hidden; });
}

Cell* Row::Cell(int32_t columnIndex) const {
  // Inside the class the plain name Cell means the member function, so the type is written with
  // its namespace.
  ExcelLibrary::Cell* c = FindSorted(cells, columnIndex, ColumnOf);
  return c && (!c->column->hidden || IncludeHiddenOf(sheet)) ? c : nullptr;
}

bool Row::AddCell(ExcelLibrary::Cell* cell) {
  // The row link is set after the insertion succeeds; a refused cell keeps the link it was built
  // with.
  if (!InsertUnique(cells, cell, ColumnOf)) return false;
  cell->row = this;
  return true;
}

std::vector<Cell*> Column::Cells() const {
  return Visible(cells, sheet, [](const ExcelLibrary::Cell* c) { return c->row->hidden; });
}

Cell* Column::Cell(int32_t rowIndex) const {
  ExcelLibrary::Cell* c = FindSorted(cells, rowIndex, RowOf);
  return c && (!c->row->hidden || IncludeHiddenOf(sheet)) ? c : nullptr;
}

bool Column::AddCell(ExcelLibrary::Cell* cell) {
  // The key is the row number, not the Row object, so a cell from a second row element with a
  // taken number is refused if this column already has a cell at that number.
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
  const bool all = IncludeHidden();
  std::vector<ExcelLibrary::Cell*> out;
  out.reserve(ownedCells.size());
  // Walks the listed rows rather than ownedCells, which also holds cells that no list accepted.
  // The size reserved above is therefore an upper bound.
  for (const ExcelLibrary::Row* r : rows) {
    if (r->hidden && !all) continue;
    for (ExcelLibrary::Cell* c : r->cells)
      if (all || !c->column->hidden) out.push_back(c);
  }
  return out;
}

Row* Sheet::Row(int32_t index) const {
  // IndexOf is overloaded and cannot be deduced as a template argument, hence the lambda.
  ExcelLibrary::Row* r = FindSorted(rows, index, [](const ExcelLibrary::Row* x) { return IndexOf(x); });
  return r && (!r->hidden || IncludeHidden()) ? r : nullptr;
}

Column* Sheet::Column(int32_t index) const {
  ExcelLibrary::Column* c = FindSorted(columns, index, [](const ExcelLibrary::Column* x) { return IndexOf(x); });
  return c && (!c->hidden || IncludeHidden()) ? c : nullptr;
}

Cell* Sheet::Cell(int32_t rowIndex, int32_t columnIndex) const {
  ExcelLibrary::Row* r = Row(rowIndex);
  // The row's hidden flag is settled by Row(), the column's by Row::Cell, so a cell hidden either
  // way comes back as null.
  return r ? r->Cell(columnIndex) : nullptr;
}

Cell* Sheet::Cell(std::string_view name) const {
  std::string_view letters, digits;
  int32_t rowIndex = 0;
  // Text that is no reference raises, while a sound reference to a place without a cell returns
  // null below.
  if (!MatchReference(name, &letters, &digits) || !detail::ParseInt32(digits, &rowIndex))
    throw std::invalid_argument("not a cell reference: \"" + std::string(name) + "\"");
  return Cell(rowIndex, GetColumnIndex(letters));
}

int32_t Sheet::GetColumnIndex(std::string_view name) {
  // The length limit also keeps the sum small: three letters reach at most 18278 (ZZZ), so it
  // cannot overflow.
  if (name.empty() || name.size() > 3)
    throw std::invalid_argument("column \"" + std::string(name) + "\" is out of range");
  int32_t index = 0;
  for (char c : name) {
    if (!IsUpper(c)) throw std::invalid_argument("column \"" + std::string(name) + "\" is not column letters");
    // For "XFD": 24, then 24 * 26 + 6 = 630, then 630 * 26 + 4 = 16384, the last column allowed.
    index = index * 26 + (c - 'A' + 1);
  }
  if (index > kMaxColumn) throw std::invalid_argument("column \"" + std::string(name) + "\" is out of range");
  return index;
}

// A cell without a t attribute reads as empty text here and so is not a shared string.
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
        throw Error("col element with a bound that is not a number");
      // Clamping keeps the loop inside the flags: min 16000 and max 20000 mark 16000 to 16384. A
      // range whose lower bound exceeds its upper one marks nothing.
      lo = std::max(lo, 0);
      hi = std::min(hi, kMaxColumn);
      for (int32_t i = lo; i <= hi; ++i) hidden[static_cast<size_t>(i)] = true;
      any = any || lo <= hi;
    });
  });
  std::vector<int32_t> out;
  // Spares the pass over 16385 flags when no range marked anything.
  if (!any) return out;
  for (int32_t i = 0; i <= kMaxColumn; ++i)
    if (hidden[static_cast<size_t>(i)]) out.push_back(i);
  return out;
}

Column* Sheet::GetColumn(int32_t index) {
  // The table answers in constant time, which matters because the reader asks once per cell with a
  // value.
  if (index >= 0 && static_cast<size_t>(index) < columnAt.size() && columnAt[static_cast<size_t>(index)])
    return columnAt[static_cast<size_t>(index)];
  // The table is empty until OpenFrom sizes it and has no slot for indexes beyond the sheet's
  // width; the sorted list covers those cases.
  if (ExcelLibrary::Column* c = FindSorted(columns, index, [](const ExcelLibrary::Column* x) { return IndexOf(x); }))
    return c;
  // A deque does not move its elements when it grows at the end, so pointers given out earlier
  // stay valid. Until AddColumn lists the new column, another call with the same index creates
  // another object.
  return &ownedColumns.emplace_back(index, false);
}

bool Sheet::AddRow(ExcelLibrary::Row* row) {
  // The reader calls this again for later cells of a row already listed; the duplicate check makes
  // those calls do nothing.
  if (!InsertUnique(rows, row, [](const ExcelLibrary::Row* x) { return IndexOf(x); })) return false;
  row->sheet = this;
  return true;
}

bool Sheet::AddColumn(ExcelLibrary::Column* column) {
  const int32_t index = column->index;
  const bool tabled = index >= 0 && static_cast<size_t>(index) < columnAt.size();
  // Answers the repeated calls made while reading without a search of the list.
  if (tabled && columnAt[static_cast<size_t>(index)]) return false;
  if (!InsertUnique(columns, column, [](const ExcelLibrary::Column* x) { return IndexOf(x); })) return false;
  // The table is filled after the list has accepted the column, so both name the same object for
  // an index.
  if (tabled) columnAt[static_cast<size_t>(index)] = column;
  column->sheet = this;
  return true;
}

void Sheet::Open() {
  if (!workbook) throw std::logic_error("Sheet::Open: the sheet belongs to no workbook");
  detail::Package package(workbook->File());
  OpenFrom(package);
}

namespace {

// One pass over an element's attributes: its unprefixed r, s, t and hidden,
// and whether it declares namespaces (then names inside it are resolved the
// slow way). Unprefixed attributes belong to no namespace, as Attribute({}, ...)
// reads them.
struct ElementAttributes {
  bool declares = false;
  // Null means that the attribute is absent. Otherwise the pointer leads into the parsed document
  // and is valid as long as that is.
  const char* r = nullptr;
  const char* s = nullptr;
  const char* t = nullptr;
  const char* hidden = nullptr;
};

ElementAttributes ScanAttributes(pugi::xml_node node) {
  ElementAttributes out;
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    const char* n = a.name();
    // One-letter names are told apart by their first character, with no string comparison.
    if (n[0] != '\0' && n[1] == '\0') {
      if (n[0] == 'r') out.r = a.value();
      else if (n[0] == 's') out.s = a.value();
      else if (n[0] == 't') out.t = a.value();
    } else if (n[0] == 'x' && std::strncmp(n, "xmlns", 5) == 0 && (n[5] == '\0' || n[5] == ':')) {
      // Reached for "xmlns" and "xmlns:x"; the test of the sixth character keeps out longer names
      // such as "xmlnsfoo".
      out.declares = true;
    } else if (n[0] == 'h' && std::strcmp(n, "hidden") == 0) {
      out.hidden = a.value();
    }
  }
  return out;
}

// Whether `node`, a child of the element of `parent`, is {NS_MAIN}local. The
// common case, an unprefixed name under a main default namespace, costs one
// string comparison; prefixes and declarations take the resolving path.
bool IsMain(const XmlScope& parent, bool parentMainDefault, pugi::xml_node node, bool declares, const char* local) {
  if (!declares) {
    const char* n = node.name();
    // A node that declares nothing inherits the parent's default namespace, so for an unprefixed
    // name the caller's flag is the whole answer.
    if (std::strcmp(n, local) == 0) return parentMainDefault;
    if (std::strchr(n, ':') == nullptr) return false;
  }
  return XmlScope(&parent, node).Is(NS_MAIN, local);
}

}  // namespace

// The steps of reading one worksheet part into its sheet: rows, their cells,
// each cell's value element, reference, number format and value. Every fault
// names the part.
class Sheet::Reader {
 public:
  Reader(Sheet& sheet, const detail::Package& package, pugi::xml_node root, const std::vector<const std::string*>& strings,
         const std::vector<NumberFormat>& formats, int32_t baseYear)
      : sheet_(sheet), package_(package), strings_(strings), formats_(formats), baseYear_(baseYear) {
    // Turns the list of hidden columns into flags with slots 0 to 16384, so any index that
    // GetColumnIndex returns can be looked up directly.
    hiddenColumn_.assign(kMaxColumn + 1, false);
    for (int32_t i : GetHiddenColumns(root, NS_MAIN)) hiddenColumn_[static_cast<size_t>(i)] = true;
  }

  // A `row` element of `data` (sheetData): a row is listed from its first
  // cell with a value. Flattened, the named steps below cost what the one
  // loop body they were cut from did (bench_workbook).
  [[gnu::flatten]] void ReadRow(const XmlScope& data, bool dataMain, pugi::xml_node rowNode) {
    const ElementAttributes attributes = ScanAttributes(rowNode);
    if (!IsMain(data, dataMain, rowNode, attributes.declares, "row")) return;
    const XmlScope scope(&data, rowNode);
    const bool rowMain = scope.Resolve({}) == NS_MAIN;
    // ReadCell fills this in through its reference parameter at the first cell with a value, and
    // later cells of the element share that Row.
    ExcelLibrary::Row* row = nullptr;
    for (pugi::xml_node c = rowNode.first_child(); c; c = c.next_sibling())
      if (c.type() == pugi::node_element) ReadCell(scope, rowMain, attributes, c, row);
    // A value deeper than a cell's own still makes the row count, and its
    // number must then be sound, though it lists nothing.
    if (!row && scope.HasDescendant(NS_MAIN, "v")) RowNumber(RowAttribute(scope, attributes, "r", attributes.r));
  }

 private:
  [[noreturn]] void Fail(std::string fault) const { package_.Fail(sheet_.path, std::move(fault)); }

  // An attribute of the row, through its own bindings when it declares any.
  static const char* RowAttribute(const XmlScope& scope, const ElementAttributes& attributes, const char* name,
                                  const char* scanned) {
    return attributes.declares ? scope.Attribute({}, name).value() : scanned;
  }

  int32_t RowNumber(const char* number) const {
    // An absent number becomes empty text, because a std::string must not be built from a null
    // pointer.
    if (!number) number = "";
    int32_t rowIndex = 0;
    if (!detail::ParseInt32(number, &rowIndex)) Fail("row number \"" + std::string(number) + "\" is not a number");
    if (rowIndex < 1 || rowIndex > kMaxRow) Fail("row number " + std::to_string(rowIndex) + " is out of range");
    return rowIndex;
  }

  // Nothing is created for a cell without a value element. For the others, reference, format and
  // value are checked before the column and the cell are made, so a faulty cell is never listed.
  void ReadCell(const XmlScope& rowScope, bool rowMain, const ElementAttributes& rowAttributes, pugi::xml_node c,
                ExcelLibrary::Row*& row) {
    ElementAttributes cell = ScanAttributes(c);
    if (!IsMain(rowScope, rowMain, c, cell.declares, "c")) return;
    // The cell's own scope is needed only where names must be resolved.
    std::optional<XmlScope> cScope;
    if (cell.declares) {
      cScope.emplace(&rowScope, c);
      // Re-read the attributes through the element's own bindings.
      cell.r = cScope->Attribute({}, "r").value();
      // Absence must stay null here: Format takes null as the General format but would parse empty
      // text as a number.
      pugi::xml_attribute s = cScope->Attribute({}, "s");
      cell.s = s ? s.value() : nullptr;
      cell.t = cScope->Attribute({}, "t").value();
    }
    // A cell with declarations may change the default namespace for its children; otherwise the
    // row's still applies.
    const bool cMain = cScope ? cScope->Resolve({}) == NS_MAIN : rowMain;
    // Inline text (t="inlineStr") is held in an `is` element like a
    // shared string's `si`; every other kind of value in `v`.
    const bool inlineText = cell.t && std::strcmp(cell.t, "inlineStr") == 0;
    // This call may create cScope, so the code below has to test it again.
    const pugi::xml_node v = ValueElement(rowScope, cMain, c, inlineText ? "is" : "v", cScope);
    // Drops cells that carry formatting alone, before their reference or style is looked at.
    if (!v) return;

    if (!row) {
      const char* hidden = RowAttribute(rowScope, rowAttributes, "hidden", rowAttributes.hidden);
      row = &sheet_.ownedRows.emplace_back(RowNumber(RowAttribute(rowScope, rowAttributes, "r", rowAttributes.r)),
                                           XmlBoolean(hidden ? hidden : ""));
    }
    const char* reference = cell.r ? cell.r : "";
    const int32_t columnIndex = ColumnIndex(reference);
    const NumberFormat format = Format(cell.s, reference);
    // If cScope is still empty the cell declares no namespaces, so the row's scope resolves names
    // in the same way.
    std::optional<std::string> value = Value(cell, cScope ? *cScope : rowScope, v, inlineText, reference);

    ExcelLibrary::Column* column = sheet_.GetColumn(columnIndex);
    // GetColumn makes new columns as visible, so the flag from the cols element has to be copied
    // here.
    column->hidden = hiddenColumn_[static_cast<size_t>(columnIndex)];
    ExcelLibrary::Cell* added = &sheet_.ownedCells.emplace_back(row, column, std::move(value), format);
    // For a reference repeated within the row, both lists refuse the second cell and the first one
    // stays.
    row->AddCell(added);
    column->AddCell(added);
    sheet_.AddRow(row);
    sheet_.AddColumn(column);
  }

  // The cell's first child named `valueName`; makes the cell's scope when a
  // child's name needs resolving.
  pugi::xml_node ValueElement(const XmlScope& rowScope, bool cMain, pugi::xml_node c, const char* valueName,
                              std::optional<XmlScope>& cScope) const {
    for (pugi::xml_node child = c.first_child(); child; child = child.next_sibling()) {
      if (child.type() != pugi::node_element) continue;
      const bool declares = child.first_attribute() && ScanAttributes(child).declares;
      // The child's names are resolved through its parent chain, which must then include the cell.
      // The scope is made at most once and kept for the caller.
      if (!cScope && (declares || std::strchr(child.name(), ':'))) cScope.emplace(&rowScope, c);
      if (IsMain(cScope ? *cScope : rowScope, cMain, child, declares, valueName)) return child;
    }
    return {};
  }

  int32_t ColumnIndex(const char* reference) const {
    std::string_view letters, digits;
    if (!MatchReference(reference, &letters, &digits))
      Fail("cell reference \"" + std::string(reference) + "\" is not a cell reference");
    // The letters come from a match, so the length and the limit are what can still fail: XFE is
    // 16385. The exception is turned into one that names the part and the full reference.
    try {
      return GetColumnIndex(letters);
    } catch (const std::invalid_argument&) {
      Fail("cell reference \"" + std::string(reference) + "\" is out of range");
    }
  }

  NumberFormat Format(const char* styleText, const char* reference) const {
    if (!styleText) return NumberFormat::General;
    int32_t style = 0;
    if (!detail::ParseInt32(styleText, &style)) Fail("style number \"" + std::string(styleText) + "\" is not a number");
    // Styles count from 0, so style 3 needs at least four formats in the table.
    if (style < 0 || static_cast<size_t>(style) >= formats_.size())
      Fail("style number " + std::to_string(style) + " of cell " + reference + " has no number format");
    return formats_[static_cast<size_t>(style)];
  }

  // The cell's value by its type: inline text, an ISO date, a shared string
  // (none when the number is past the table), or the text as it stands.
  std::optional<std::string> Value(const ElementAttributes& cell, const XmlScope& scope, pugi::xml_node v, bool inlineText,
                                   const char* reference) {
    if (inlineText) {
      std::string joined;
      // Rich text splits a string over several t elements; their texts are joined in document
      // order.
      XmlScope(&scope, v).ForEachDescendant(NS_MAIN, "t", [&](const XmlScope& t) {
        joined += detail::ElementText(t.Node(), buffer_);
      });
      // Decoding the joined text also catches an escape that is split between two t elements.
      detail::DecodeEscapes(joined);
      return joined;
    }
    // This is a view that may point into buffer_, so the branches below copy or convert it before
    // the next ElementText call.
    const std::string_view text = detail::ElementText(v, buffer_);
    if (cell.t && cell.t[0] == 'd' && cell.t[1] == '\0') {
      // Gives ISO dates the same form as date-formatted numbers: 2020-01-01 is serial day 43831
      // with base year 1900.
      std::optional<std::string> value = detail::IsoDateSerial(text, baseYear_);
      if (!value) Fail("date \"" + std::string(text) + "\" of cell " + reference + " is not an ISO 8601 date");
      return value;
    }
    if (cell.t && cell.t[0] == 's' && cell.t[1] == '\0') {
      int32_t n = 0;
      if (!detail::ParseInt32(text, &n))
        Fail("shared string number \"" + std::string(text) + "\" of cell " + reference + " is not a number");
      // With three strings in the table, 0 to 2 are found; 3 or -1 still gives a cell, but one
      // without a value.
      if (n >= 0 && static_cast<size_t>(n) < strings_.size()) return *strings_[static_cast<size_t>(n)];
      return std::nullopt;
    }
    return std::string(text);
  }

  // The Reader keeps references to the sheet, the package and the workbook's tables, so it must
  // not outlive them.
  Sheet& sheet_;
  const detail::Package& package_;
  const std::vector<const std::string*>& strings_;
  const std::vector<NumberFormat>& formats_;
  const int32_t baseYear_;
  std::vector<bool> hiddenColumn_;
  std::string buffer_;  // ElementText's scratch, reused across cells
};

void Sheet::OpenFrom(const detail::Package& package) {
  // Checked before anything is cleared, so a sheet without a part keeps what it held.
  if (path.empty())
    package.Fail("xl/_rels/workbook.xml.rels", "sheet \"" + name + "\" (" + id + ") has no worksheet part");
  // Reading again destroys the earlier rows, columns and cells, so pointers handed out before this
  // call become invalid.
  rows.clear();
  columns.clear();
  columnAt.assign(kMaxColumn + 1, nullptr);
  ownedRows.clear();
  ownedColumns.clear();
  ownedCells.clear();

  // The document is parsed in place and points into these bytes. They are declared before it so
  // that they are destroyed after it.
  std::vector<uint8_t> bytes = package.Read(path);
  pugi::xml_document doc;
  package.Parse(path, bytes, doc);

  try {
    XmlScope root(nullptr, doc.document_element());
    if (!root.Is(NS_MAIN, "worksheet")) package.Fail(path, "the root element is not a SpreadsheetML worksheet");
    Reader reader(*this, package, doc.document_element(), workbook->sharedStringTable, workbook->formatTable,
                  workbook->baseYear);
    auto data = root.FirstChild(NS_MAIN, "sheetData");
    if (!data) package.Fail(path, "no sheetData element");
    // Worked out once here and passed on, so that plain row elements need no namespace lookup of
    // their own.
    const bool dataMain = data->Resolve({}) == NS_MAIN;
    for (pugi::xml_node rowNode = data->Node().first_child(); rowNode; rowNode = rowNode.next_sibling())
      if (rowNode.type() == pugi::node_element) reader.ReadRow(*data, dataMain, rowNode);
  } catch (const WorkbookError&) {
    // A WorkbookError already carries the part and passes unchanged; the handler below adds the
    // part to other exceptions. Rows listed before the fault stay in the sheet.
    throw;
  } catch (const std::exception& e) {
    package.Fail(path, e.what());
  }
}

}  // namespace corvid::ExcelLibrary
