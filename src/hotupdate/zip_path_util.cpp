/*
 * Decides which entry and directory names are acceptable, and where an entry lands on disk. The
 * file and directory checks share one scan, which splits on either slash and judges each part
 * trimmed; the extraction path leaves that judgement to ZipEntryPath.
 */
#include "hotupdate/zip_path_util.h"

#include "platform/io/zip_archive.h"

namespace corvid::Cobalt::ZipLib {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// True when every part between separators, trimmed, is a real name.
bool PartsAreNames(std::string_view s) {
  size_t start = 0;
  for (;;) {
    const size_t end = [&] {
      for (size_t i = start; i < s.size(); ++i)
        if (IsSeparator(s[i])) return i;
      return s.size();
    }();
    const std::string_view part = Trim(s.substr(start, end - start));
    // A leading, doubled or trailing separator leaves an empty part, so "/a", "a//b" and "a/" are
    // refused, as is an empty string.
    if (part.empty() || part == "." || part == "..") return false;
    if (end == s.size()) return true;
    start = end + 1;
  }
}

}  // namespace

std::optional<std::string> PathUtil::CheckAndNormalizeFileName(std::string_view path) {
  if (path.empty()) return std::string();
  // Trimming serves the check only: " a.txt " passes and is returned with its blanks.
  if (!PartsAreNames(Trim(path))) return std::nullopt;
  return std::string(path);
}

std::optional<std::string> PathUtil::CheckAndNormalizePathName(std::string_view path) {
  while (!path.empty() && IsSpace(path.front())) path.remove_prefix(1);
  while (!path.empty() && (IsSpace(path.back()) || IsSeparator(path.back()))) path.remove_suffix(1);
  if (!PartsAreNames(path)) return std::nullopt;
  // " a/b/ " comes out as "a/b/"; inner separators stay as given.
  return std::string(path) + "/";
}

std::optional<std::string> PathUtil::ExtractionPath(std::string_view saveDir,
                                                    std::string_view entryName) {
  auto rel = ZipEntryPath(entryName);
  if (!rel) return std::nullopt;
  std::string out(saveDir);
  // An empty saveDir gets no separator, which would turn the relative path into an absolute one.
  if (!out.empty() && !IsSeparator(out.back())) out += '/';
  return out + *rel;
}

}  // namespace corvid::Cobalt::ZipLib
