#pragma once
// The versions of the outside libraries this build links, for `corvid --version`
// and crash reports. Kept here so that no caller needs their headers.
#include <string>
#include <utility>
#include <vector>

namespace corvid {

// {"LuaJIT", "2.1.0-beta3"}, {"libcurl", ...}, {"libzip", ...}, {"SQLite", ...}, {"libpng", ...},
// {"FreeType", ...}, in that order: the libraries of this engine layer.
std::vector<std::pair<std::string, std::string>> LinkedLibraryVersions();
// zstd's version when a library in the process has loaded it; empty otherwise.
std::string LoadedZstdVersion();

}  // namespace corvid
