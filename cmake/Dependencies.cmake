# Every outside library comes from Debian's packages (deps/debian.txt).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(CURL REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(Freetype REQUIRED)
find_package(ZLIB REQUIRED)
find_package(pugixml REQUIRED)
find_package(Protobuf REQUIRED)
find_package(PNG REQUIRED)
pkg_check_modules(LUAJIT REQUIRED IMPORTED_TARGET luajit)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(MSGPACK REQUIRED IMPORTED_TARGET msgpack)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)

# The Lua modules Debian ships as static archives, linked into our own state.
find_library(LUA_CJSON_LIB NAMES liblua5.1-cjson.a REQUIRED)
find_library(LUA_LPEG_LIB NAMES liblua5.1-lpeg.a REQUIRED)
find_library(LUA_SOCKET_LIB NAMES liblua5.1-socket.a REQUIRED)
find_library(LUA_MIME_LIB NAMES liblua5.1-mime.a REQUIRED)
find_path(LUA_MODULES_INCLUDE NAMES lua-cjson.h PATHS /usr/include/lua5.1 REQUIRED)

add_library(corvid_asio INTERFACE)
target_compile_definitions(corvid_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(corvid_asio INTERFACE Threads::Threads)
add_library(corvid::asio ALIAS corvid_asio)

# LuaJIT with the native modules that the Lua room links into every state.
add_library(corvid_external_lua INTERFACE)
target_link_libraries(corvid_external_lua INTERFACE
  PkgConfig::LUAJIT PkgConfig::MSGPACK protobuf::libprotobuf
  ${LUA_CJSON_LIB} ${LUA_LPEG_LIB} ${LUA_SOCKET_LIB} ${LUA_MIME_LIB} ${CMAKE_DL_LIBS})
target_include_directories(corvid_external_lua INTERFACE ${LUA_MODULES_INCLUDE})
add_library(corvid::external_lua ALIAS corvid_external_lua)

add_library(corvid_external_platform INTERFACE)
target_link_libraries(corvid_external_platform INTERFACE corvid::external_lua PkgConfig::LIBZIP
  CURL::libcurl SQLite::SQLite3 PNG::PNG ZLIB::ZLIB Freetype::Freetype OpenSSL::Crypto Threads::Threads)
add_library(corvid::external_platform ALIAS corvid_external_platform)

# libnoise ships no CMake or pkg-config file. It is under the LGPL, whose terms
# we meet by loading it as a shared library that a user may replace
# (THIRD_PARTY_NOTICES.md): a static archive is refused.
find_library(NOISE_LIB NAMES libnoise.so noise REQUIRED)
if(NOT NOISE_LIB MATCHES "\\.so(\\.[0-9]+)*$")
  message(FATAL_ERROR "libnoise must be linked as a shared library (LGPL), found ${NOISE_LIB}")
endif()
find_path(NOISE_INCLUDE NAMES libnoise/noise.h REQUIRED)
# Its headers carry no version; Debian's package does.
execute_process(COMMAND dpkg-query -W -f=\${Version} libnoise-dev OUTPUT_VARIABLE NOISE_VERSION
                ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX REPLACE "^([0-9][0-9.]*).*" "\\1" NOISE_VERSION "${NOISE_VERSION}")
if(NOT NOISE_VERSION)
  set(NOISE_VERSION "unknown")
endif()

# The fonts text is drawn with; an installed corvid carries copies of them.
find_file(CORVID_DEJAVU_FONT DejaVuSans.ttf PATHS /usr/share/fonts/truetype/dejavu NO_DEFAULT_PATH REQUIRED)
find_file(CORVID_WQY_FONT wqy-microhei.ttc PATHS /usr/share/fonts/truetype/wqy NO_DEFAULT_PATH REQUIRED)
set(CORVID_FONT_FILES ${CORVID_DEJAVU_FONT} ${CORVID_WQY_FONT})
add_library(corvid_noise INTERFACE)
target_link_libraries(corvid_noise INTERFACE ${NOISE_LIB})
target_include_directories(corvid_noise INTERFACE ${NOISE_INCLUDE})
add_library(corvid::noise ALIAS corvid_noise)
