/*
 * Compares dotted version numbers, splits version lists into lines, and reads or writes small
 * files whole. Text from ReadFile goes through SplitVersionLines, and the last line left is taken
 * as the version. The functions share no state. A missing file reads as empty text, while versions
 * that cannot be compared throw.
 */
#include "boot/client_util.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "boot/md5.h"
#include "boot/startup_error.h"
#include "platform/core/file_util.h"
#include "platform/core/log.h"

namespace corvid {

namespace {

// Empty parts are kept: "1..2" gives three parts and "" gives one empty part, which CompareVersion
// then rejects.
std::vector<std::string_view> SplitDots(std::string_view v) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t dot = v.find('.', start);
    parts.push_back(v.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

// Parts compare as numbers, not text, so "1.10.0" is newer than "1.9.0": 1 equals 1, then 10 > 9
// returns 1. Parts after the first difference are not parsed.
int ClientUtil::CompareVersion(std::string_view v1, std::string_view v2) {
  const auto a = SplitDots(v1);
  const auto b = SplitDots(v2);
  const auto fail = [&] {
    throw VersionCompareError("版本比较异常！版本格式不一致！！ v1:[" + std::string(v1) + "]  v2:[" + std::string(v2) + "]");
  };
  if (a.size() != b.size()) fail();
  for (size_t i = 0; i < a.size(); ++i) {
    int32_t x = 0, y = 0;
    const auto parse = [&](std::string_view part, int32_t& out) {
      const std::string_view t = Trim(part);
      const char* first = t.data();
      if (!t.empty() && t.front() == '+') ++first;  // a leading sign reads as the number does
      const auto [end, ec] = std::from_chars(first, t.data() + t.size(), out);
      // The number must fill the whole part, so "3a" fails, as do an empty part and a value beyond
      // 32 bits.
      if (t.empty() || ec != std::errc() || end != t.data() + t.size()) fail();
    };
    parse(a[i], x);
    parse(b[i], y);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

std::string ClientUtil::Md5(std::string_view data) { return Md5::Encode(data); }

std::vector<std::string> ClientUtil::SplitVersionLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // "1.0\n1.1\n" gives "1.0", "1.1" and an empty line at the end position, which the loop below
  // drops. Empty lines between versions stay.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(Trim(text.substr(start, end - start)));
    start = end + 1;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string ClientUtil::GetVersionInFile(const std::string& strVersion) {
  const auto lines = SplitVersionLines(ReadFile(strVersion));
  return lines.empty() ? std::string() : lines.back();
}

std::string ClientUtil::ReadFile(const std::string& strFileName) {
  std::ifstream in(strFileName, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

bool ClientUtil::WriteFile(const std::string& strFileName, std::string_view strContent) {
  // Written beside and renamed over: a crash never leaves a truncated file.
  std::string bytes(strContent);
  bytes.push_back('\n');
  if (const Status written = WriteFileAtomic(strFileName, bytes); !written) {
    Log::Error("can't write file " + strFileName + " (" + written.error() + ")");
    return false;
  }
  return true;
}

bool ClientUtil::CheckFileExist(const std::string& strFileName) {
  // With an error_code a failed lookup returns false instead of throwing. A folder gives false
  // too.
  std::error_code ec;
  return std::filesystem::is_regular_file(strFileName, ec);
}

}  // namespace corvid
