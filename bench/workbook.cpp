// Workbook reading and record-sheet conversion.
//
//   bench_workbook --make-workbooks DIR   writes DIR/wide.xlsx (100,000 rows by
//       10 columns: five of numbers, five of shared strings) and
//       DIR/records.xlsx (a map-format record sheet of 50,000 records by 10
//       fields), then exits; bench/workbook.sh hands the same files to openpyxl.
//   bench_workbook [benchmark flags]      reads CORVID_WORKBOOK_DIR (made first
//       into a temporary folder when unset).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "formats/workbook/excel.h"
#include "formats/workbook/workbook.h"
#include "platform/io/zip_writer.h"

namespace {

using namespace corvid;

// The wide sheet has 100,000 x 10 = 1,000,000 cells. kStringPool is the number of distinct texts
// its string columns draw from.
constexpr int kWideRows = 100000;
constexpr int kWideColumns = 10;
constexpr int kRecords = 50000;
constexpr int kStringPool = 20000;

// The fixed parts of a one-sheet package. The part names listed here have to match the entry names
// WritePackage gives the archive.
const char* const kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
    R"(<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>)"
    R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
    R"(</Types>)";
const char* const kRootRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(</Relationships>)";
const char* const kWorkbook =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>)";
// Targets are relative to the xl folder, so worksheets/sheet1.xml means xl/worksheets/sheet1.xml.
// rId1 is the id that the sheet element in kWorkbook refers to.
const char* const kWorkbookRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)"
    R"(</Relationships>)";
// One cell format is enough: Cell writes no style attribute, so the cells fall back to format 0.
const char* const kStyles =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>)"
    R"(<fills count="1"><fill><patternFill patternType="none"/></fill></fills>)"
    R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
    R"(<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>)"
    R"(</styleSheet>)";

// Builds the shared-strings part and the sheet data of one worksheet.
class SheetText {
 public:
  // Rows count from 1, as in cell references. Resetting the column makes the next cell land in A;
  // cells written before the matching EndRow belong to this row.
  void BeginRow(int row) {
    row_ = row;
    column_ = 0;
    sheet_ += "<row r=\"";
    sheet_ += std::to_string(row);
    sheet_ += "\">";
  }
  void EndRow() { sheet_ += "</row>"; }
  // to_chars writes the shortest text that reads back as the same double, whatever the locale; 32
  // characters hold any such text.
  void Number(double value) {
    char text[32];
    auto end = std::to_chars(text, text + sizeof text, value).ptr;
    Cell("", std::string_view(text, static_cast<size_t>(end - text)));
  }
  // With both overloads present a plain int argument would be ambiguous, which is why callers
  // spell out int64_t{...}.
  void Number(int64_t value) { Cell("", std::to_string(value)); }
  // A shared string: `id` numbers distinct texts, `text` is used the first time.
  void Shared(int id, const std::string& text) {
    // known_ is indexed by the caller's id, which must not be negative. It grows to fit the id,
    // and -1 marks ids not seen yet.
    if (static_cast<size_t>(id) >= known_.size()) known_.resize(static_cast<size_t>(id) + 1, -1);
    if (known_[static_cast<size_t>(id)] < 0) {
      // Table positions follow first use, not the id. The first wide row uses ids 7, 10 and 13
      // first, and they get positions 0, 1 and 2. A different text passed later for a known id is
      // ignored.
      known_[static_cast<size_t>(id)] = count_++;
      strings_ += "<si><t>";
      strings_ += Escaped(text);
      strings_ += "</t></si>";
    }
    // t="s" tells the reader that the value is a position in the shared-strings table, not a
    // number to show.
    Cell(" t=\"s\"", std::to_string(known_[static_cast<size_t>(id)]));
  }
  std::string Sheet() const {
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
           sheet_ + "</sheetData></worksheet>";
  }
  // count_ rises together with each appended si element, so uniqueCount matches the entries
  // written.
  std::string Strings() const {
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" uniqueCount=")" +
           std::to_string(count_) + "\">" + strings_ + "</sst>";
  }

 private:
  // Only these two characters must be escaped in this element text; quotes may stand, so the JSON
  // texts keep theirs.
  static std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
      if (c == '<') out += "&lt;";
      else if (c == '&') out += "&amp;";
      else out += c;
    }
    return out;
  }
  // The reference is one letter plus the row, so a row can hold at most 26 cells. The second cell
  // of row 3 finds column_ at 1 and becomes B3. The value goes in unescaped, which is fine for the
  // numbers and table positions passed here.
  void Cell(const char* type, std::string_view value) {
    char ref[16];
    ref[0] = static_cast<char>('A' + column_++);
    auto end = std::to_chars(ref + 1, ref + sizeof ref, row_).ptr;
    sheet_ += "<c r=\"";
    sheet_.append(ref, static_cast<size_t>(end - ref));
    sheet_ += '"';
    sheet_ += type;
    sheet_ += "><v>";
    sheet_ += value;
    sheet_ += "</v></c>";
  }
  // Both texts grow in memory for the whole sheet and are wrapped in their XML root elements only
  // when Sheet and Strings are called.
  std::string sheet_, strings_;
  std::vector<int> known_;
  int count_ = 0, row_ = 0, column_ = 0;
};

// The chain stops at the first part that fails, so Commit is reached only when every part was
// added.
bool WritePackage(const std::string& path, const SheetText& text) {
  ZipWriter zip(path);
  return zip.AddBytes("[Content_Types].xml", kContentTypes) && zip.AddBytes("_rels/.rels", kRootRels) &&
         zip.AddBytes("xl/workbook.xml", kWorkbook) && zip.AddBytes("xl/_rels/workbook.xml.rels", kWorkbookRels) &&
         zip.AddBytes("xl/styles.xml", kStyles) && zip.AddBytes("xl/sharedStrings.xml", text.Strings()) &&
         zip.AddBytes("xl/worksheets/sheet1.xml", text.Sheet()) && zip.Commit();
}

// The folder must already exist; both callers create it first. Returns false as soon as one of the
// packages cannot be written.
bool MakeWorkbooks(const std::string& dir) {
  SheetText wide;
  for (int r = 1; r <= kWideRows; ++r) {
    wide.BeginRow(r);
    wide.Number(int64_t{r});
    wide.Number(r * 0.5);
    wide.Number(int64_t{r % 1000});
    wide.Number(r * 1.25 + 0.1);
    wide.Number(int64_t{-r});
    for (int c = 0; c < kWideColumns - 5; ++c) {
      // Row 1 gives ids 7, 10, 13, 16 and 19. As 7 shares no factor with 20,000, each string
      // column passes through the whole pool every 20,000 rows, so the 500,000 string cells use
      // each text 25 times.
      const int id = (r * 7 + c * 3) % kStringPool;
      wide.Shared(id, "item name " + std::to_string(id));
    }
    wide.EndRow();
  }
  SheetText records;
  // types and names run in parallel, and the record loop below must write its cells in the same
  // order: column 4 is a float called speed.
  const char* const types[] = {"int", "int", "int", "float", "float", "string", "string", "string", "string", "json"};
  const char* const names[] = {"id", "hp", "atk", "speed", "rate", "name", "kind", "desc", "tag", "extra"};
  // Each header cell takes a fresh id, so the three "int" cells become three separate table
  // entries.
  int id = 0;
  records.BeginRow(1);
  records.Shared(id++, R"({"format":"map","key":"id"})");
  records.EndRow();
  records.BeginRow(2);
  for (const char* t : types) records.Shared(id++, t);
  records.EndRow();
  records.BeginRow(3);
  for (const char* n : names) records.Shared(id++, n);
  records.EndRow();
  // 1 + 10 + 10 header cells make this 21. The string columns below take separate id blocks from
  // here: 5000 names, 8 kinds, 2000 descriptions, 50 tags and 20 lists. Blocks that overlapped
  // would show the wrong text, since Shared keeps the first text given for an id.
  const int base = id;
  for (int i = 1; i <= kRecords; ++i) {
    // Three header rows come first, so record 1 is in row 4 and record 50,000 in row 50,003.
    records.BeginRow(i + 3);
    // Ids never repeat. The first row names id as the key, and BM_ParseExcelRecords expects
    // kRecords entries.
    records.Number(int64_t{i});
    records.Number(int64_t{100 + i % 900});
    records.Number(int64_t{i % 77});
    records.Number(1.5 + (i % 10) * 0.25);
    records.Number(i * 0.001);
    records.Shared(base + i % 5000, "hero " + std::to_string(i % 5000));
    records.Shared(base + 5000 + i % 8, "kind " + std::to_string(i % 8));
    records.Shared(base + 5008 + i % 2000, "a description of the record, number " + std::to_string(i % 2000));
    records.Shared(base + 7008 + i % 50, "tag" + std::to_string(i % 50));
    std::string list = "[";  // appended: GCC 12 misreads "[" + a temporary (a false -Wrestrict)
    list += std::to_string(i % 20);
    list += ",2,3]";
    // The json column is stored as string text; record 21 holds [1,2,3], the same table entry as
    // record 1.
    records.Shared(base + 7058 + i % 20, list);
    records.EndRow();
  }
  return WritePackage(dir + "/wide.xlsx", wide) && WritePackage(dir + "/records.xlsx", records);
}

std::string Dir() {
  // The initializer runs once, on the first call, so the benchmarks share one folder and the
  // workbooks are generated at most once per process. With the variable set, the files there are
  // used as they are.
  static const std::string dir = [] {
    if (const char* env = std::getenv("CORVID_WORKBOOK_DIR")) return std::string(env);
    std::string made = (std::filesystem::temp_directory_path() / ("corvid_bench_workbook_" + std::to_string(getpid())))
                           .string();
    std::filesystem::create_directories(made);
    if (!MakeWorkbooks(made)) std::fprintf(stderr, "cannot write the workbooks into %s\n", made.c_str());
    std::atexit([] { std::filesystem::remove_all(Dir()); });
    return made;
  }();
  return dir;
}

// Adding up the value sizes touches every cell and gives the caller a result to keep, so the
// reading cannot be optimized away. A cell without a value adds 0.
size_t ReadEveryCell(const std::string& path) {
  ExcelLibrary::Workbook workbook;
  workbook.Open(path);  // every sheet opened
  size_t bytes = 0;
  for (const ExcelLibrary::Sheet* sheet : workbook.Sheets())
    for (const ExcelLibrary::Cell* cell : sheet->Cells()) bytes += cell->value ? cell->value->size() : 0;
  return bytes;
}

void BM_ReadWideWorkbook(benchmark::State& state) {
  // Calling Dir before the loop keeps any generation of the workbooks out of the timing.
  const std::string path = Dir() + "/wide.xlsx";
  for (auto _ : state) benchmark::DoNotOptimize(ReadEveryCell(path));
  state.counters["cells"] = kWideRows * kWideColumns;
}
BENCHMARK(BM_ReadWideWorkbook)->Unit(benchmark::kMillisecond);

// Reads the same file as BM_ParseExcelRecords, cells only, so the two times can be set side by
// side.
void BM_ReadRecordSheet(benchmark::State& state) {
  const std::string path = Dir() + "/records.xlsx";
  for (auto _ : state) benchmark::DoNotOptimize(ReadEveryCell(path));
}
BENCHMARK(BM_ReadRecordSheet)->Unit(benchmark::kMillisecond);

void BM_ParseExcelRecords(benchmark::State& state) {
  const std::string path = Dir() + "/records.xlsx";
  for (auto _ : state) {
    Excel::Context context = Excel::ParseExcel(path);
    // A parse that lost or merged records would do less work, so its time is reported as an error.
    if (context.Value.Size() != kRecords) state.SkipWithError("wrong record count");
    benchmark::DoNotOptimize(context.Value.Size());
  }
}
BENCHMARK(BM_ParseExcelRecords)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // This form only writes the files and leaves them in place; the exit code tells a calling script
  // whether that worked.
  if (argc == 3 && std::string_view(argv[1]) == "--make-workbooks") {
    std::filesystem::create_directories(argv[2]);
    if (!MakeWorkbooks(argv[2])) {
      std::fprintf(stderr, "bench_workbook: cannot write the workbooks into %s\n", argv[2]);
      return 1;
    }
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows from argv, so whatever remains is a mistyped or
  // unknown argument and ends the run before anything is measured.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
