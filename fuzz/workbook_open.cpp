// Arbitrary bytes opened as a workbook and converted as a record sheet.
//
// Input starting with "PK" is taken as the package itself. Any other input is
// split at NUL bytes into the parts xl/workbook.xml, xl/_rels/workbook.xml.rels,
// xl/sharedStrings.xml, xl/styles.xml and xl/worksheets/sheet1.xml, which are
// stored into a fresh package, so that the XML readers are reached without
// the fuzzer having to forge deflate streams and checksums. Every malformed
// input must end in an exception, never a crash, a hang or unbounded memory.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "formats/workbook/excel.h"
#include "formats/workbook/workbook.h"
#include "platform/core/log.h"
#include "platform/io/zip_writer.h"

namespace {

// The one package file of this process, removed at exit (a plain array, so
// it outlives every destructor that may run before the exit handler).
char g_path[256];

const char* PackagePath() {
  if (g_path[0] == '\0') {
    const char* shm = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::snprintf(g_path, sizeof g_path, "%s/corvid_fuzz_workbook_%d.xlsx", shm, static_cast<int>(getpid()));
    std::atexit([] { std::remove(g_path); });
  }
  return g_path;
}

bool WriteRaw(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

bool WriteParts(const std::string& path, std::string_view input) {
  static const char* const kParts[] = {"xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/sharedStrings.xml",
                                       "xl/styles.xml", "xl/worksheets/sheet1.xml"};
  corvid::ZipWriter zip(path);
  for (const char* part : kParts) {
    const size_t end = input.find('\0');
    if (!zip.AddBytes(part, std::string(input.substr(0, end)), true)) return false;
    if (end == std::string_view::npos) break;  // the parts not given are missing
    input.remove_prefix(end + 1);
  }
  return zip.Commit();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int quiet = [] {
    // The conversion logs JSON faults; keep the fuzzer's output readable.
    return corvid::Log::Subscribe([](corvid::LogLevel, std::string_view) {});
  }();
  (void)quiet;
  const std::string path = PackagePath();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const bool written = input.starts_with("PK") ? WriteRaw(path, data, size) : WriteParts(path, input);
  if (!written) return 0;

  try {
    corvid::ExcelLibrary::Workbook workbook;
    workbook.Open(path, {.includeHidden = true, .loadSheets = true});
    for (corvid::ExcelLibrary::Sheet* sheet : workbook.Sheets()) {
      for (corvid::ExcelLibrary::Cell* cell : sheet->Cells()) {
        // Every listed cell is reachable by its reference.
        if (sheet->Cell(cell->row->index, cell->column->index) != cell) __builtin_trap();
      }
      for (corvid::ExcelLibrary::Column* column : sheet->Columns()) (void)column->Cells();
    }
  } catch (const std::exception&) {
  }
  try {
    (void)corvid::Excel::ParseExcel(path);
  } catch (const std::exception&) {
  }
  return 0;
}
