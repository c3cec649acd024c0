#pragma once
// Runs the corvid program built beside the tests, as a user would, and keeps
// what it printed. Tests of subcommands share it.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace corvid::test_support {

inline std::string CorvidPath() { return std::string(CORVID_BINARY_DIR) + "/bin/corvid"; }
inline bool CorvidBuilt() { return std::filesystem::exists(CorvidPath()); }

struct CommandResult {
  int status = -1;   // exit status; -1 when it did not exit normally
  std::string out;   // standard output
  std::string err;   // standard error (empty when merged into out)

  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool HasLine(const std::string& line) const {
    auto lines = Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

// `args` is shell text after the program name. With `merge_stderr` both
// streams go to `out`, in the order they were written.
inline CommandResult RunCorvid(const std::string& args, bool merge_stderr = false) {
  CommandResult r;
  const std::string err_file = (std::filesystem::temp_directory_path() /
                                ("corvid-cmd-" + std::to_string(::getpid()) + ".err")).string();
  const std::string command =
      CorvidPath() + " " + args + (merge_stderr ? " 2>&1" : " 2>" + err_file);
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) r.out.append(buf.data(), n);
  const int raw = ::pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  if (!merge_stderr) {
    std::ifstream in(err_file, std::ios::binary);
    r.err.assign(std::istreambuf_iterator<char>(in), {});
    std::error_code ec;
    std::filesystem::remove(err_file, ec);
  }
  return r;
}

}  // namespace corvid::test_support
