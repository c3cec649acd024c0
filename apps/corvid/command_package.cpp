// `corvid package --streaming DIR --out FILE`: builds an installed package as
// Android ships it: a zip in which entry "assets/" + P is the streaming-assets
// file P. Asset bundles (zip archives themselves, or files ending in
// ".bundle") are stored uncompressed so that they load at an offset inside
// the package; native libraries (".so") are stored too, so that they can be
// mapped from it; everything else is deflated. As Android's zipalign does,
// stored data starts at a multiple of 4 bytes, and a native library's at a
// multiple of 16 KiB, the page size of current devices.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "command.h"
#include "input_tree.h"
#include "options.h"
#include "progress.h"
#include "platform/io/zip_writer.h"

namespace corvid::app {

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kStoredAlignment = 4;
constexpr uint32_t kPageAlignment = 16 * 1024;

bool IsNativeLibrary(const fs::path& file) { return file.extension() == ".so"; }

bool IsBundle(const fs::path& file) {
  if (file.extension() == ".bundle") return true;
  std::ifstream in(file, std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  return in.gcount() == 4 && std::memcmp(magic, "PK\x03\x04", 4) == 0;
}

int Package(const std::vector<std::string>& args) {
  std::string streaming, out;
  OptionSet set("corvid package --streaming DIR --out FILE",
                "Builds an installed package as Android ships it: a zip in which entry \"assets/\" + P\n"
                "is the streaming-assets file P. Asset bundles are stored uncompressed, so that they\n"
                "load at an offset inside the package; native libraries (.so) are stored at 16 KiB\n"
                "boundaries; everything else is deflated.");
  set.Value("--streaming", "DIR", "the streaming-assets folder to pack", [&](const std::string& v) { streaming = v; });
  set.Value("--out", "FILE", "the package to write (written beside it, then renamed)",
            [&](const std::string& v) { out = v; });
  set.Parse(args);
  if (streaming.empty()) set.Fail("--streaming DIR is required");
  if (out.empty()) set.Fail("--out FILE is required");
  std::error_code ec;
  if (!fs::is_directory(streaming, ec)) {
    std::fprintf(stderr, "corvid package: %s is not a folder\n", streaming.c_str());
    return 1;
  }
  std::vector<InputFile> files;
  try {
    // A package that silently lacks part of the folder would fail far from here.
    files = ListInputTree(streaming);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "corvid package: %s\n", e.what());
    return 1;
  }
  if (files.empty()) {
    std::fprintf(stderr, "corvid package: %s holds no files\n", streaming.c_str());
    return 1;
  }

  // Files are deflated on every core; the bytes are the same as with one.
  ZipWriter::Options options;
  options.threads = 0;
  ZipWriter zip(out, options);
  zip.AlignStored(kStoredAlignment);
  size_t stored = 0, libraries = 0;
  Progress progress("package", files.size());
  for (const auto& [file, name] : files) {
    progress.Step(name);
    const bool library = IsNativeLibrary(file);
    const bool bundle = !library && IsBundle(file);
    if (!zip.AddFile("assets/" + name, file.string(), bundle || library, library ? kPageAlignment : 0)) {
      std::fprintf(stderr, "corvid package: can't add %s: %s\n", file.c_str(), zip.Error().c_str());
      return 1;
    }
    stored += bundle ? 1 : 0;
    libraries += library ? 1 : 0;
  }
  if (!zip.Commit()) {
    std::fprintf(stderr, "corvid package: can't write %s: %s\n", out.c_str(), zip.Error().c_str());
    return 1;
  }
  if (libraries == 0) std::printf("%s: %zu files (%zu bundles stored)\n", out.c_str(), files.size(), stored);
  else
    std::printf("%s: %zu files (%zu bundles stored, %zu native libraries stored page-aligned)\n", out.c_str(),
                files.size(), stored, libraries);
  return 0;
}

const CommandRegistration kPackage("package", "build an installed package (corvid package --streaming DIR --out FILE)",
                                   Package);

}  // namespace

}  // namespace corvid::app
