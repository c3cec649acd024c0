// The xlsx reader against workbooks written by LibreOffice and openpyxl, and
// against damaged packages derived from them (data/make_fixtures.py).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <filesystem>

#include "formats/workbook/utilities.h"
#include "formats/workbook/workbook.h"
#include "platform/io/zip_writer.h"

namespace corvid::ExcelLibrary {
namespace {

// Opens workbooks from data/, or packages zipped on the spot, and compares what the reader hands
// out with lists written in the tests. The helpers flatten sheets, rows and cells into plain
// strings and numbers, so one expectation covers content, order and what was left out. The
// reader's sheets, rows and cells are reached through raw pointers, and the workbook must outlive
// them. Failure cases check the exception's part and fault fields or its message.
std::string Data(const std::string& name) { return std::string(CORVID_SOURCE_DIR) + "/tests/workbook/data/" + name; }

// The workbook is returned by value, which relies on moves keeping its sheets valid;
// LoadSheetsFalseDefersTheSheetsAndMovesKeepOwnership checks that.
Workbook OpenData(const std::string& name, WorkbookOptions options = {}) {
  Workbook wb;
  wb.Open(Data(name), options);
  return wb;
}

std::vector<std::string> Names(const std::vector<Sheet*>& sheets) {
  std::vector<std::string> out;
  for (const Sheet* s : sheets) out.push_back(s->Name());
  return out;
}

std::vector<int32_t> Indexes(const std::vector<Row*>& rows) {
  std::vector<int32_t> out;
  for (const Row* r : rows) out.push_back(r->index);
  return out;
}

// "B4=value" for each cell, in the order given.
std::vector<std::string> Refs(const std::vector<Cell*>& cells) {
  std::vector<std::string> out;
  for (const Cell* c : cells) {
    out.push_back(ColumnLetters(c->column->index) + std::to_string(c->row->index) + "=" + c->value.value_or("<none>"));
  }
  return out;
}

const WorkbookOptions kWithHidden{.includeHidden = true, .loadSheets = true};

TEST(Workbook, HiddenRowsColumnsAndSheetsAreLeftOutUnlessIncluded) {
  Workbook plain = OpenData("features.xlsx");
  Workbook all = OpenData("features.xlsx", kWithHidden);
  EXPECT_EQ(Names(plain.Sheets()), (std::vector<std::string>{"Values", "Third"}));
  EXPECT_EQ(Names(all.Sheets()), (std::vector<std::string>{"Values", "Secret", "Third"}));
  EXPECT_EQ(plain.Sheet("Secret"), nullptr);
  ASSERT_NE(all.Sheet("Secret"), nullptr);
  EXPECT_TRUE(all.Sheet("Secret")->Hidden());

  Sheet* p = plain.Sheet("Values");
  Sheet* a = all.Sheet("Values");
  ASSERT_TRUE(p && a);
  // Rows keep their sheet numbers: with row 3 left out the list goes from 2 to 4 and is not
  // renumbered.
  EXPECT_EQ(Indexes(p->Rows()), (std::vector<int32_t>{1, 2, 4}));
  EXPECT_EQ(Indexes(a->Rows()), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(Refs(p->Cells()), (std::vector<std::string>{"A1=plain", "B1=rich bold end", "D1=42", "A2=3",
                                                         "B2=concat", "D2=#DIV/0!", "A4=43831", "B4=0.25",
                                                         "D4=2.5"}));
  EXPECT_EQ(Refs(a->Cells()),
            (std::vector<std::string>{"A1=plain", "B1=rich bold end", "C1=in hidden column", "D1=42", "A2=3",
                                      "B2=concat", "C2=1", "D2=#DIV/0!", "A3=in hidden row", "B3=7", "A4=43831",
                                      "B4=0.25", "C4=0", "D4=2.5"}));
  EXPECT_EQ(p->Column(3), nullptr);
  ASSERT_NE(a->Column(3), nullptr);
  EXPECT_TRUE(a->Column(3)->hidden);
  // Columns A, B and D; C is hidden.
  EXPECT_EQ(p->Columns().size(), 3u);
  EXPECT_EQ(Refs(p->Column(1)->Cells()), (std::vector<std::string>{"A1=plain", "A2=3", "A4=43831"}));
  // One more than in the plain workbook, because A3 lies in the hidden row.
  EXPECT_EQ(Refs(a->Column(1)->Cells()).size(), 4u);

  // Every lookup keeps to the same rule.
  EXPECT_EQ(p->Cell("C1"), nullptr);
  // The row comes first: (3, 1) is A3, the cell in the hidden row.
  EXPECT_EQ(p->Cell(3, 1), nullptr);
  EXPECT_EQ(p->Row(3), nullptr);
  EXPECT_EQ(p->Row(1)->Cell(3), nullptr);
  EXPECT_EQ(a->Cell("C1")->value, "in hidden column");
  EXPECT_EQ(a->Cell(3, 1)->value, "in hidden row");
  // Seen from a column the number is the row, and seen from a row, as in Row(1)->Cell(3), it is
  // the column.
  EXPECT_EQ(a->Column(1)->Cell(3)->value, "in hidden row");
  EXPECT_EQ(p->Cell("D2")->value, "#DIV/0!");
  // A well-formed reference to a cell that is not there gives null, while a malformed one, here in
  // lower case, throws.
  EXPECT_EQ(p->Cell("Z9"), nullptr);
  EXPECT_THROW(p->Cell("b2"), std::invalid_argument);
}

TEST(Workbook, NumberFormatsFollowTheStyleTable) {
  Workbook wb = OpenData("features.xlsx");
  // LibreOffice numbers its own formats from 164 on.
  EXPECT_EQ(wb.NumberFormats(), (std::map<int32_t, NumberFormat>{{0, NumberFormat::Currency},
                                                                {1, NumberFormat::Time},
                                                                {2, NumberFormat::Custom},
                                                                {3, NumberFormat::Unsupported}}));
  // A4 holds the serial day 43831; its format is found through the cell's style number, which is
  // the key of the map above.
  EXPECT_EQ(wb.Sheet("Values")->Cell("A4")->format, NumberFormat::Custom);
  // The runs of a rich text are joined into one string.
  EXPECT_EQ(wb.SharedStrings().at(1), "rich bold end");
  EXPECT_EQ(wb.BaseYear(), 1900);
  // A cell without a style attribute is General.
  EXPECT_EQ(OpenData("openpyxl_forms.xlsx").Sheets()[0]->Cell("B1")->format, NumberFormat::General);
}

TEST(Workbook, OpenpyxlFormsOfBooleansInlineStringsAnd1904) {
  Workbook plain = OpenData("openpyxl_forms.xlsx");
  Workbook all = OpenData("openpyxl_forms.xlsx", kWithHidden);
  // The flag is written "1" here and "true" in date1904.xlsx; both forms have to be understood.
  EXPECT_EQ(plain.BaseYear(), 1904);  // date1904="1"
  EXPECT_EQ(Names(plain.Sheets()), (std::vector<std::string>{"Forms"}));
  EXPECT_EQ(Names(all.Sheets()), (std::vector<std::string>{"Forms", "Hidden"}));
  // A1 is an inline string, read as text. Row 2 and column C are hidden="1";
  // B2 is a formula whose cached value openpyxl leaves empty.
  EXPECT_EQ(Refs(plain.Sheet("Forms")->Cells()), (std::vector<std::string>{"A1=inline text", "B1=5", "A3=1"}));
  EXPECT_EQ(Refs(all.Sheet("Forms")->Cells()),
            (std::vector<std::string>{"A1=inline text", "B1=5", "A2=6", "B2=", "C2=8", "A3=1"}));
}

TEST(Workbook, DateSystemOf1904FromLibreOffice) {
  Workbook wb = OpenData("date1904.xlsx");  // date1904="true"
  EXPECT_EQ(wb.BaseYear(), 1904);
  const Cell* cell = wb.Sheets()[0]->Cell("A1");
  ASSERT_NE(cell, nullptr);
  // The two date systems lie 1462 days apart: this date is 43831 from 1900 but 42369 from 1904.
  // Passing the workbook's own base year is what gives the right day.
  EXPECT_EQ(Utilities::ConvertDate(*cell->value, wb.BaseYear()), "2020-01-01");
}

TEST(Workbook, SheetsComeInRelationshipIdTextOrder) {
  Workbook wb = OpenData("sheet_order.xlsx");
  std::vector<std::string> ids;
  for (const Sheet* s : wb.Sheets()) ids.push_back(s->Id());
  // Ids are compared as text, character by character, so "rId10" comes before "rId2".
  EXPECT_EQ(ids, (std::vector<std::string>{"rId1", "rId10", "rId2", "rId3", "rId4", "rId5", "rId6", "rId7",
                                           "rId8", "rId9"}));
  // The second place therefore goes to the tenth sheet, not to S2.
  EXPECT_EQ(wb.Sheets()[1]->Name(), "S10");
  EXPECT_EQ(wb.Sheets()[1]->Path(), "xl/worksheets/sheet10.xml");
  EXPECT_EQ(wb.Sheets()[1]->Cell("A1")->value, "10");
}

TEST(Workbook, PrefixedNamespaceAndPartNameCaseReadTheSame) {
  // The temporary workbook lives until the end of this statement, long enough for Refs to copy its
  // cells into strings.
  const std::vector<std::string> expected = Refs(OpenData("map.xlsx").Sheets()[0]->Cells());
  // Keeps the comparisons below from passing on empty lists.
  ASSERT_EQ(expected.size(), 10u);
  EXPECT_EQ(Refs(OpenData("prefixed_namespace.xlsx").Sheets()[0]->Cells()), expected);
  EXPECT_EQ(Refs(OpenData("upper_case_parts.xlsx").Sheets()[0]->Cells()), expected);
}

TEST(Workbook, NoSharedStringsPartMeansNoStrings) {
  Workbook wb = OpenData("no_shared_strings.xlsx");
  EXPECT_TRUE(wb.SharedStrings().empty());
  EXPECT_EQ(wb.Sheets()[0]->Cell("A5")->value, "1");
  EXPECT_EQ(wb.Sheets()[0]->Cell("B5")->value, std::nullopt);  // a string number with no string
}

TEST(Workbook, DuplicateRowNumbersKeepTheFirstRow) {
  Workbook wb = OpenData("duplicate_rows.xlsx");
  Sheet* sheet = wb.Sheets()[0];
  // Row 3 has a cell without a value and is not added.
  EXPECT_EQ(Indexes(sheet->Rows()), (std::vector<int32_t>{1, 2}));
  // Row 2 occurs twice. Lookups through rows see just the first one, with A2.
  EXPECT_EQ(Refs(sheet->Row(2)->Cells()), (std::vector<std::string>{"A2=2"}));
  EXPECT_EQ(sheet->Cell("B2"), nullptr);
  ASSERT_NE(sheet->Column(2), nullptr);
  // The cell of the second row 2 is still reachable through its column, although Cell("B2"), which
  // goes by the row, does not find it.
  EXPECT_EQ(Refs(sheet->Column(2)->Cells()), (std::vector<std::string>{"B2=21"}));
  EXPECT_EQ(sheet->Column(1)->Cell(2)->value, "2");
}

TEST(Workbook, LoadSheetsFalseDefersTheSheetsAndMovesKeepOwnership) {
  Workbook wb;
  wb.Open(Data("map.xlsx"), {.includeHidden = false, .loadSheets = false});
  // The pointer is taken before the move and used after it, so the sheet object itself must stay
  // where it is.
  Sheet* sheet = wb.Sheets()[0];
  EXPECT_TRUE(sheet->Rows().empty());
  Workbook moved = std::move(wb);
  // The move also has to redirect the sheet's pointer back to its workbook, or it would still name
  // the emptied wb.
  EXPECT_EQ(sheet->Workbook(), &moved);
  // Opening after the move shows that a deferred sheet can still read its part through the new
  // owner.
  sheet->Open();
  EXPECT_EQ(sheet->Cell("B6")->value, "shield");
}

// A package around one hand-written sheet part, for name-resolution cases no
// program writes.
std::string PackageWithSheet(const std::string& name, const std::string& sheetData,
                             const std::string& sharedStrings = {}) {
  // The process id keeps two runs of the suite at once from sharing the file.
  const std::string path =
      (std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "_" + name)).string();
  ZipWriter zip(path);
  // EXPECT is used because ASSERT can only appear in functions returning void, and this one
  // returns the path. The sheet is named here only by its relationship id.
  EXPECT_TRUE(zip.AddBytes("xl/workbook.xml",
                           R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                           R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
                           R"(<sheets><sheet name="S" r:id="rId1"/></sheets></workbook>)"));
  // The target is relative to xl/, so it leads to xl/worksheets/sheet1.xml, the part added further
  // down.
  EXPECT_TRUE(zip.AddBytes("xl/_rels/workbook.xml.rels",
                           R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                           R"(<Relationship Id="rId1" Target="worksheets/sheet1.xml" )"
                           R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet"/>)"
                           R"(</Relationships>)"));
  // The middle xf has no numFmtId on purpose: NamesResolveThroughLocalDeclarations uses it to show
  // how styles are counted.
  EXPECT_TRUE(zip.AddBytes("xl/styles.xml",
                           R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                           R"(<cellXfs><xf numFmtId="14"/><xf/><xf numFmtId="2"/></cellXfs></styleSheet>)"));
  // Left out when no strings are given, since a workbook may lack this part.
  if (!sharedStrings.empty()) {
    EXPECT_TRUE(zip.AddBytes("xl/sharedStrings.xml",
                             R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" +
                                 sharedStrings + "</sst>"));
  }
  EXPECT_TRUE(zip.AddBytes("xl/worksheets/sheet1.xml",
                           R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" +
                               sheetData + "</worksheet>"));
  EXPECT_TRUE(zip.Commit());
  return path;
}

TEST(Workbook, NamesResolveThroughLocalDeclarations) {
  const std::string path = PackageWithSheet(
      "corvid_workbook_local_ns.xlsx",
      R"(<sheetData xmlns:m="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
      R"(<row r="1"><c r="A1" s="1"><v>plain</v></c>)"
      R"(<c r="B1" xmlns="urn:other"><v>other namespace</v></c>)"
      R"(<m:c r="C1"><m:v>prefixed</m:v></m:c>)"
      R"(<c r="D1"><v xmlns="urn:other">value in another namespace</v></c>)"
      R"(<c r="E1" xmlns:q="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><q:v>q</q:v></c>)"
      R"(<c r="F1"><x:v xmlns:x="urn:other">x</x:v><v>second child</v></c></row>)"
      R"(<other:row xmlns:other="urn:other" r="2"><c r="A2"><v>not a row</v></c></other:row>)"
      R"(<row r="3"><c r="A3"><is><t>inline</t></is></c><c r="B3"><f>1+1</f><v>2</v></c></row>)"
      R"(</sheetData>)");
  Workbook wb;
  wb.Open(path);
  // The file can go right after Open, because the default options load the sheets at once.
  std::filesystem::remove(path);
  Sheet* sheet = wb.Sheets()[0];
  // B1 and the v of D1 belong to another namespace, and so does row 2, so none of them count. C1
  // and E1 reach the right namespace through a prefix declared further out or on the cell itself.
  // F1 passes over its first child. A3 has inline text but no type saying so, hence no value, and
  // B3 gives the stored result of its formula.
  EXPECT_EQ(Refs(sheet->Cells()), (std::vector<std::string>{"A1=plain", "C1=prefixed", "E1=q", "F1=second child",
                                                             "B3=2"}));
  // Style 1 has no numFmtId and takes no number: style 1 is the third xf.
  EXPECT_EQ(sheet->Cell("A1")->format, NumberFormat::Number);
  // Two numbers from three xf elements, since the one without numFmtId is not counted.
  EXPECT_EQ(wb.NumberFormats().size(), 2u);
}

// What LibreOffice and openpyxl write: inline text, the "_xHHHH_" escapes of
// characters (LibreOffice keeps the text "_x0041_" as "_x005F_x0041_") and
// ISO 8601 date cells, which read as the serial days that date cells hold.
TEST(Workbook, InlineTextEscapesAndIsoDates) {
  // Escapes are decoded once: "_x005F_" becomes an underscore, so "_x005F_x0041_" ends as the text
  // "_x0041_" and not as "A". D1, E1 and F1 point by index into the shared strings passed as the
  // last argument.
  const std::string path = PackageWithSheet(
      "corvid_workbook_forms.xlsx",
      R"(<sheetData><row r="1">)"
      R"(<c r="A1" t="inlineStr"><is><t>inline</t></is></c>)"
      R"(<c r="B1" t="inlineStr"><is><r><t>ri</t></r><r><t xml:space="preserve">ch </t></r></is></c>)"
      R"(<c r="C1" t="inlineStr"><is><t>_x005F_x0041_ and _x0041_</t></is></c>)"
      R"(<c r="D1" t="s"><v>0</v></c><c r="E1" t="s"><v>1</v></c><c r="F1" t="s"><v>2</v></c>)"
      R"(</row><row r="2">)"
      R"(<c r="A2" t="d"><v>2020-01-01</v></c><c r="B2" t="d"><v>2020-01-01T12:00:00</v></c>)"
      R"(<c r="C2" t="d"><v>12:00:00</v></c><c r="D2" t="d"><v>1899-12-30T06:00:00Z</v></c>)"
      R"(</row></sheetData>)",
      R"(<si><t>_x005F_x0041_</t></si><si><t>tab_x0009_end _xD83D__xDE00_</t></si>)"
      R"(<si><t>_x00zz_ _xD800_ _x004</t></si>)");
  Workbook wb;
  wb.Open(path);
  std::filesystem::remove(path);
  // In E1 two surrogate escapes join into one character of four UTF-8 bytes. In F1 the bad hex
  // digits, the lone surrogate and the unfinished escape stay as written. Dates become serial
  // days: noon adds 0.5, a time alone is just the fraction, and 1899-12-30 is day 0, so 06:00 on
  // it gives 0.25. B1 keeps the trailing space of its second run.
  EXPECT_EQ(Refs(wb.Sheets()[0]->Cells()),
            (std::vector<std::string>{"A1=inline", "B1=rich ", "C1=_x0041_ and A", "D1=_x0041_",
                                      "E1=tab\tend \xF0\x9F\x98\x80", "F1=_x00zz_ _xD800_ _x004", "A2=43831",
                                      "B2=43831.5", "C2=0.5", "D2=0.25"}));

  const std::string bad = PackageWithSheet(
      "corvid_workbook_bad_date.xlsx", R"(<sheetData><row r="1"><c r="B1" t="d"><v>yesterday</v></c></row></sheetData>)");
  Workbook broken;
  try {
    // The sheets load inside Open, so the bad date is raised here and not at the first look at the
    // cell.
    broken.Open(bad);
    ADD_FAILURE() << "a date cell that is no date opened";
  } catch (const WorkbookError& e) {
    EXPECT_NE(std::string(e.what()).find("date \"yesterday\" of cell B1 is not an ISO 8601 date"), std::string::npos)
        << e.what();
  }
  // Reached on both outcomes, because the handler above catches the error and goes on.
  std::filesystem::remove(bad);
}

TEST(Workbook, ColumnIndexes) {
  // Letters count in base 26 with A as 1: AAA is 676 + 26 + 1 = 703, and XFD is 24 * 676 + 6 * 26
  // + 4 = 16384, the last column.
  const std::pair<const char*, int32_t> cases[] = {{"A", 1}, {"Z", 26}, {"AA", 27}, {"AB", 28}, {"AAA", 703},
                                                   {"XFD", 16384}};
  for (const auto& [name, index] : cases) {
    EXPECT_EQ(Sheet::GetColumnIndex(name), index) << name;
    EXPECT_EQ(ColumnLetters(index), name);
  }
  // Column numbers start at 1, so 0 has no letters and gives an empty string.
  EXPECT_EQ(ColumnLetters(0), "");
  // XFE would be 16385, one past the last column. The others are empty, in lower case, carry a
  // digit or have four letters.
  for (const char* bad : {"", "a", "A1", "XFE", "AAAA"})
    EXPECT_THROW(Sheet::GetColumnIndex(bad), std::invalid_argument) << bad;
}

TEST(Utilities, DatesAndTimes) {
  EXPECT_EQ(Utilities::ConvertDate("43831", 1900), "2020-01-01");
  // The fraction is the time of day and is dropped, not rounded up to the next day.
  EXPECT_EQ(Utilities::ConvertDate("43831.75", 1900), "2020-01-01");
  // 43831 - 1462 = 42369: the same day counted from 1904, where serial 0 is 1904-01-01.
  EXPECT_EQ(Utilities::ConvertDate("42369", 1904), "2020-01-01");
  EXPECT_EQ(Utilities::ConvertDate("0", 1904), "1904-01-01");
  EXPECT_EQ(Utilities::ConvertDate("1", 1900), "1899-12-31");  // the serial counts from 2
  EXPECT_EQ(Utilities::ConvertTime("0.5"), "12:00:00");
  // A whole day goes in front with a dot: 1.25 days are 1 day and 6 hours.
  EXPECT_EQ(Utilities::ConvertTime("1.25"), "1.06:00:00");
  EXPECT_EQ(Utilities::ConvertTime("-0.25"), "-06:00:00");
  // 0.000001 * 86400 = 0.0864 s, and a fraction of a second is printed with seven digits.
  EXPECT_EQ(Utilities::ConvertTime("0.000001"), "00:00:00.0864000");
  // "1e400" is too large for a double, and "nan" is refused although common number parsers accept
  // it.
  for (const char* bad : {"", "abc", "1e400", "nan"}) {
    EXPECT_THROW(Utilities::ConvertDate(bad, 1900), std::invalid_argument) << bad;
    EXPECT_THROW(Utilities::ConvertTime(bad), std::invalid_argument) << bad;
  }
  // A valid number, but so many days that no date can hold them.
  EXPECT_THROW(Utilities::ConvertDate("1e12", 1900), std::invalid_argument);
}

TEST(Workbook, BadPackagesNameThePartAndTheFault) {
  // part is compared exactly and is empty when the fault lies with the file as a whole; fault
  // needs only to occur in the reported text.
  struct Case {
    const char* file;
    const char* part;
    const char* fault;
  };
  const Case cases[] = {
      {"bad/not_a_zip.xlsx", "", "not a zip archive"},
      {"bad/missing.xlsx", "", "cannot open the file"},
      {"bad/no_workbook_part.xlsx", "xl/workbook.xml", "missing"},
      {"bad/no_relationships_part.xlsx", "xl/_rels/workbook.xml.rels", "missing"},
      {"bad/no_styles.xlsx", "xl/styles.xml", "missing"},
      {"bad/no_sheet_part.xlsx", "xl/worksheets/sheet1.xml", "missing"},
      {"bad/broken_workbook_xml.xlsx", "xl/workbook.xml", "XML does not parse"},
      {"bad/broken_sheet_xml.xlsx", "xl/worksheets/sheet1.xml", "XML does not parse"},
      {"bad/unknown_relationship.xlsx", "xl/_rels/workbook.xml.rels", "rId9 matches no sheet"},
      {"bad/style_out_of_range.xlsx", "xl/worksheets/sheet1.xml", "style number 99 of cell A1"},
      {"bad/bad_row_number.xlsx", "xl/worksheets/sheet1.xml", "row number \"two\" is not a number"},
      {"bad/reference_out_of_range.xlsx", "xl/worksheets/sheet1.xml", "is out of range"},
      {"bad/bad_shared_string_number.xlsx", "xl/worksheets/sheet1.xml", "shared string number \"zero\""},
  };
  // Deferred sheets report their fault when they are opened.
  Workbook deferred;
  // With deferred loading the missing sheet part goes unnoticed here. In the table above the same
  // file fails in Open itself, because the default options load the sheets.
  deferred.Open(Data("bad/no_sheet_part.xlsx"), {.includeHidden = false, .loadSheets = false});
  try {
    deferred.Sheets()[0]->Open();
    ADD_FAILURE() << "the sheet opened";
  } catch (const WorkbookError& e) {
    EXPECT_EQ(e.part, "xl/worksheets/sheet1.xml");
  }
  for (const Case& c : cases) {
    Workbook wb;
    try {
      wb.Open(Data(c.file));
      ADD_FAILURE() << c.file << " opened";
    } catch (const WorkbookError& e) {
      // The file name is streamed into the failure output, since every case runs through these
      // same lines.
      EXPECT_EQ(e.part, c.part) << c.file;
      EXPECT_NE(e.fault.find(c.fault), std::string::npos) << c.file << ": " << e.what();
      // what() also names the workbook file, which neither part nor fault is checked for.
      EXPECT_NE(std::string(e.what()).find(c.file), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace corvid::ExcelLibrary
