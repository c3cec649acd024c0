// The package-file reader on arbitrary bytes: open, list, read every entry,
// and locate stored data. A damaged package may be refused, never crash.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/io/package_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/corvid_fuzz_package_" + std::to_string(::getpid()) + ".apk";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  auto package = corvid::PackageFile::OpenZip(path);
  if (package) {
    for (const auto& entry : package->Entries()) {
      (void)package->ReadEntry(entry.name);  // whatever size the directory claims
      (void)package->DataOffset(entry.name);
    }
    for (const auto& p : package->ListStreaming()) (void)package->LocateStreaming(p);
  }
  return 0;
}
