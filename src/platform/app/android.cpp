/*
 * Imitates a package installer with one process-wide state: the paths accepted so far and an
 * optional failure message. installApk consults the message first, then the file, and records the
 * path only when both checks pass, so a refused call leaves the list unchanged.
 */
#include "platform/app/android.h"

#include <filesystem>

#include "platform/core/log.h"
#include "platform/core/process_state.h"

namespace corvid::Android {

namespace {
struct InstallerState {
  std::vector<std::string> paths;
  std::string failure;
};
InstallerState& State() {
  static InstallerState state;
  return state;
}
}  // namespace

JavaObject CurrentApplicationContext() { return JavaObject{"android.content.Context"}; }

void ApkUtils::installApk(const JavaObject& context, const std::string& path) {
  auto& state = State();
  if (!state.failure.empty())
    throw JavaException(state.failure, std::string("\tat ") + kClassName + ".installApk(ApkUtils.java)");
  std::error_code ec;
  // The error_code overload turns a filesystem error into false, so an unreadable path, a
  // directory and a missing file all end in this same exception.
  if (!std::filesystem::is_regular_file(path, ec))
    throw JavaException("java.io.FileNotFoundException: " + path,
                        std::string("\tat ") + kClassName + ".installApk(ApkUtils.java)");
  state.paths.push_back(path);
  Log::Info("ApkUtils.installApk " + path);
}

std::vector<std::string> ApkUtils::InstalledPaths() { return State().paths; }
void ApkUtils::SetFailure(std::string message) { State().failure = std::move(message); }
void ApkUtils::Reset() { State() = {}; }
CORVID_PROCESS_RESET(ApkUtils, &ApkUtils::Reset);

}  // namespace corvid::Android
