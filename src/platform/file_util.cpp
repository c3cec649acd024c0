/*
 * Checks a relative path by its text alone, without touching the disk, and reads a file's raw
 * bytes into a string.
 */
#include "platform/file_util.h"

#include <fstream>
#include <sstream>

namespace corvid {

bool IsContainedRelativePath(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos) return false;
  size_t start = 0;
  // Whole pieces are compared, so "a..b" passes while "a/../b" fails at start 2.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(out).str();
}

}  // namespace corvid
