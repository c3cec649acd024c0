#include "platform/app/library_versions.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <luajit.h>
#include <png.h>
#include <sqlite3.h>
#include <zip.h>

namespace corvid {

namespace {

std::string FreeTypeVersion() {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return "unknown";
  FT_Int major = 0, minor = 0, patch = 0;
  FT_Library_Version(library, &major, &minor, &patch);
  FT_Done_FreeType(library);
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> LinkedLibraryVersions() {
  const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
  std::string luajit = LUAJIT_VERSION;  // "LuaJIT 2.1.0-beta3"
  if (luajit.rfind("LuaJIT ", 0) == 0) luajit.erase(0, 7);
  return {
      {"LuaJIT", luajit},
      {"libcurl", curl && curl->version ? curl->version : "unknown"},
      {"libzip", zip_libzip_version()},
      {"SQLite", sqlite3_libversion()},
      {"libpng", png_get_libpng_ver(nullptr)},
      {"FreeType", FreeTypeVersion()},
  };
}

std::string LoadedZstdVersion() {
  // Not linked by us: libcurl loads it. Asked for by name, so that a build
  // whose libraries do without it still starts.
  using VersionFn = const char* (*)();
  if (auto fn = reinterpret_cast<VersionFn>(::dlsym(RTLD_DEFAULT, "ZSTD_versionString"))) return fn();
  return {};
}

}  // namespace corvid
