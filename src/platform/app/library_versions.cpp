#include "platform/app/library_versions.h"

#include <curl/curl.h>
#include <luajit.h>
#include <sqlite3.h>
#include <zip.h>

namespace corvid {

std::vector<std::pair<std::string, std::string>> LinkedLibraryVersions() {
  const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
  std::string luajit = LUAJIT_VERSION;  // "LuaJIT 2.1.0-beta3"
  if (luajit.rfind("LuaJIT ", 0) == 0) luajit.erase(0, 7);
  return {
      {"LuaJIT", luajit},
      {"libcurl", curl && curl->version ? curl->version : "unknown"},
      {"libzip", zip_libzip_version()},
      {"SQLite", sqlite3_libversion()},
  };
}

}  // namespace corvid
