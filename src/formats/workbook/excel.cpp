#include "formats/workbook/excel.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "boot/path_util.h"
#include "platform/data/dynamic_value_json.h"
#include "platform/data/json_document.h"
#include "platform/core/log.h"

namespace corvid {

using ExcelLibrary::Cell;

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Whether `text` (UTF-8) is nothing but white space as Unicode counts it: a
// cell holding only an ideographic or no-break space is as blank as an empty one.
bool IsWhiteText(std::string_view text) {
  // Decodes one UTF-8 character at a time and stops at the first that is not white. The
  // ideographic space E3 80 80 starts with cp = 3, becomes 0xC0 after the second byte and 0x3000
  // after the third. Empty text never enters the loop and counts as white.
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (!IsBlank(static_cast<char>(c))) return false;
      ++i;
      continue;
    }
    uint32_t cp = 0;
    size_t n = 0;
    if ((c & 0xE0) == 0xC0) cp = c & 0x1F, n = 2;
    else if ((c & 0xF0) == 0xE0) cp = c & 0x0F, n = 3;
    else return false;  // no white space lies beyond U+FFFF
    // A sequence cut off by the end of the text, or with a bad continuation byte below, counts as
    // content, so the row is not dropped as blank.
    if (i + n > text.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      const unsigned char cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    const bool white = cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
                       cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
    if (!white) return false;
    i += n;
  }
  return true;
}

// A null cell and a cell without a value both read as empty text. The view points into the cell,
// so it must not outlive the workbook.
std::string_view TextOf(const Cell* cell) {
  return cell && cell->value ? std::string_view(*cell->value) : std::string_view();
}

// The whole text as one number, blanks around and a leading sign allowed.
bool ParseInteger(std::string_view text, int64_t* out) {
  text = Trimmed(text);
  // std::from_chars takes no plus sign, so one is dropped first. In "+-5" it stays, and the parse
  // fails instead of reading -5.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  // The parse must reach the end of the text: "12ab" stops at the "a" and fails, though *out
  // already holds 12. A number too large for int64_t fails as well, which lets ParseValue try it
  // as a double.
  return ec == std::errc() && end == text.data() + text.size();
}

bool ParseReal(std::string_view text, double* out) {
  text = Trimmed(text);
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out, std::chars_format::general);
  // "inf" and "nan" stay text: no sheet means them as numbers.
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(*out);
}

}  // namespace

std::string Excel::Normalized(std::string_view path) { return PathUtil::Normalize(path); }

// The message is built from context.sheet and context.row, so both must be set before a parser can
// fail.
void Excel::Fail(const Context& context, const std::string& fault) {
  throw SheetError(context.Name + ": sheet \"" + context.sheet + "\", row " + std::to_string(context.row) + ": " +
                   fault);
}

Excel::Context Excel::ParseExcel(const std::string& path, std::string_view sheetName) {
  Context context;
  {
    // For "data/Items.v2.xlsx" the name is "Items.v2": only the last dot and what follows it go.
    // Only "/" separates folders here; RestoreFrom normalises the path before the call.
    const size_t slash = path.find_last_of('/');
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.resize(dot);
    context.Name = std::move(name);
  }

  // The sheet, row and cell pointers below belong to this local workbook, so whatever the context
  // keeps has to be copied out of it.
  ExcelLibrary::Workbook workbook;
  workbook.Open(path);
  const std::vector<ExcelLibrary::Sheet*> sheets = workbook.Sheets();
  if (sheets.empty()) throw SheetError(context.Name + ": the workbook has no visible sheet");
  const ExcelLibrary::Sheet* sheet = sheets.front();
  if (!sheetName.empty()) {
    sheet = nullptr;
    std::string names;
    // The loop does not stop at a match, because names must list each visible sheet for the error
    // message.
    for (const ExcelLibrary::Sheet* candidate : sheets) {
      if (candidate->Name() == sheetName) sheet = candidate;
      names += (names.empty() ? "\"" : ", \"") + candidate->Name() + "\"";
    }
    if (!sheet)
      throw SheetError(context.Name + ": no visible sheet is named \"" + std::string(sheetName) + "\" (there are " +
                       names + ")");
  }
  context.sheet = sheet->Name();

  for (const ExcelLibrary::Row* row : sheet->Rows()) {
    const std::vector<Cell*> cells = row->Cells();
    // Set before any parsing, so that a failure names the row being read.
    context.row = row->index;
    if (IsBlankLine(cells)) continue;
    // Relies on the blank check above: a row without cells counts as blank, so front() has a cell
    // to return. The text is not trimmed, so " #" does not start a comment.
    if (TextOf(cells.front()).starts_with("#")) continue;
    if (!context.Format) ParseKeyAndFormat(context, cells.front());
    else if (!context.Types) ParseTypes(context, cells);
    else if (!context.Names) ParseNames(context, cells);
    else ParseObject(context, cells);
  }
  // A sheet that ends early is no error: without a format line Value is still none, and without
  // records it is an empty list or map.
  return context;
}

bool Excel::IsBlankLine(const std::vector<Cell*>& cells) {
  for (const Cell* cell : cells)
    if (!IsWhiteText(TextOf(cell))) return false;
  return true;
}

void Excel::ParseKeyAndFormat(Context& context, const Cell* cell) {
  const std::string_view text = TextOf(cell);
  auto doc = JsonDocument::TryParse(text);
  if (!doc) Fail(context, "the format cell is not JSON: " + doc.error());
  const JsonView root = doc->Root();
  if (!root.IsObject()) Fail(context, "the format cell is not a JSON object");
  const JsonView format = root["format"];
  if (!format.IsString()) Fail(context, "the format cell has no \"format\" text");
  context.Format = std::string(format.GetString());
  if (*context.Format == "map") {
    const JsonView key = root["key"];
    if (!key.IsString()) Fail(context, "the map format has no \"key\" text");
    context.Key = std::string(key.GetString());
    context.Value = DynamicValue::MakeMap(TypeOf<DynamicValue>(), TypeOf<DynamicValue>());
  } else if (*context.Format == "array") {
    context.Value = DynamicValue::MakeList(TypeOf<DynamicValue>());
  } else {
    Log::Error("Unkown format when parse excel file(" + context.Name + "), format=" + *context.Format);
  }
}

void Excel::ParseTypes(Context& context, const std::vector<Cell*>& cells) {
  context.Types.emplace();
  context.Types->reserve(cells.size());
  for (const Cell* cell : cells) context.Types->emplace_back(TextOf(cell));
  // Length fixes the width of each record: ParseObject refuses cells beyond it and ignores surplus
  // names.
  context.Length = static_cast<int32_t>(cells.size());
}

void Excel::ParseNames(Context& context, const std::vector<Cell*>& cells) {
  context.Names.emplace();
  context.Names->reserve(cells.size());
  context.nameKeys.clear();
  for (const Cell* cell : cells) {
    context.Names->emplace_back(TextOf(cell));
    context.nameKeys.emplace_back(context.Names->back());
  }
}

void Excel::ParseObject(Context& context, const std::vector<Cell*>& cells) {
  const size_t length = static_cast<size_t>(context.Length);
  // ParseNames keeps the two lists in step; this rebuilds the keys for a context whose Names were
  // filled in another way. Only the sizes are compared.
  if (context.nameKeys.size() != context.Names->size()) {
    context.nameKeys.assign(context.Names->begin(), context.Names->end());
  }
  if (context.Names->size() < length)
    Fail(context, "the name line has " + std::to_string(context.Names->size()) + " names for " +
                      std::to_string(length) + " types");
  // Every named field is present, none where the line has no value; the
  // fields go in in name order, so a repeated name keeps its first place and
  // its last column's value.
  std::vector<DynamicValue> values(length);
  // Tells a column without a cell from a cell that gave none. With the names id, tag, tag and the
  // cells 7 and a, the missing third cell leaves tag as a; a third cell b would replace it.
  std::vector<bool> present(length, false);
  for (const Cell* cell : cells) {
    // Column indexes start at 1, so column C, index 3, fills slot 2.
    const size_t at = static_cast<size_t>(cell->column->index - 1);
    if (at >= length)
      Fail(context, "cell " + ExcelLibrary::ColumnLetters(cell->column->index) + std::to_string(context.row) +
                        " lies beyond the name and type lines");
    values[at] = ParseValue(context, (*context.Types)[at], cell);
    present[at] = true;
  }
  DynamicValue record = Dbase::NewMap(length);
  for (size_t i = 0; i < length; ++i) {
    if (DynamicValue* earlier = record.Find(context.nameKeys[i])) {
      if (present[i]) *earlier = std::move(values[i]);
      continue;
    }
    record.Insert(context.nameKeys[i], std::move(values[i]));
  }
  if (context.Value.IsMap()) {
    const DynamicValue* key = record.Find(std::string_view(context.Key));
    if (!key || key->IsNone()) Fail(context, "the record has no value for its key field \"" + context.Key + "\"");
    // key points into record, so the value is copied before record is moved away. A later record
    // with the same key replaces the earlier one.
    DynamicValue k = *key;
    context.Value.Set(std::move(k), std::move(record));
  } else if (context.Value.IsList()) {
    context.Value.Push(std::move(record));
  }
}

DynamicValue Excel::ParseValue(Context& context, std::string_view type, const Cell* cell) {
  if (!cell || !cell->value) return {};
  const std::string& text = *cell->value;
  if (text.starts_with("{") || text.starts_with("[")) {
    auto doc = JsonDocument::TryParse(text);
    std::string error = doc.error();
    if (doc) {
      try {
        return DynamicFromJson(doc->Root());
      } catch (const std::exception& e) {
        error = e.what();
      }
    }
    Log::Error(context.Name + ": cell " + ExcelLibrary::ColumnLetters(cell->column->index) +
               std::to_string(cell->row->index) + ": " + error);
    return DynamicValue(text);
  }
  int64_t integer = 0;
  if (ParseInteger(text, &integer)) return DynamicValue(integer);
  double real = 0;
  if (ParseReal(text, &real)) return DynamicValue(real);
  return DynamicValue(text);
}

}  // namespace corvid
