// Arbitrary bytes as a zip archive: open, list, look up and read every entry
// through both facades. Nothing may crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <vector>

#include "hotupdate/read_only_zip_file.h"
#include "hotupdate/zip_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvid;
  std::vector<uint8_t> bytes(data, data + size);
  Cobalt::ZipLib::ZipFile zip(bytes);
  if (zip.IsOpen()) {
    zip.ListFile("", [&](const Cobalt::ZipLib::ZipEntryInfo& e) {
      (void)e.IsFile();
      (void)zip.ReadFile(e.Index());
      std::ostringstream out;
      (void)zip.ExportFile(e.Name(), out);
      (void)zip.ReadFile(e.Name());
      (void)zip.GetFileInfo(e.Name());
    });
    (void)zip.ListFile("Bundle", "ab");
  }
  ZipLib::ZipFile ro(std::move(bytes));
  for (int64_t i = 0; i < ro.Count() && i < 64; ++i) (void)ro.ReadFile(i);
  (void)ro.ReadFile("[Content_Types].xml");
  return 0;
}
