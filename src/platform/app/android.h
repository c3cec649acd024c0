#pragma once
// The Android side that the update reaches: the player activity's
// application context and the package installer class
// com.tovex.tools.install.ApkUtils. On this machine there is no system
// installer: `installApk` records the package path it was handed (and logs
// "ApkUtils.installApk {path}") so that a test or the host can see what
// would have been installed, and can be told to refuse. Main thread.
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/data/error.h"

namespace corvid::Android {

// What a failing Java call raises; `StackTrace` is the Java side's trace.
class JavaException : public Error {
 public:
  JavaException(const std::string& message, std::string stackTrace)
      : Error(message), stack_trace_(std::move(stackTrace)) {}
  const std::string& StackTrace() const { return stack_trace_; }

 private:
  std::string stack_trace_;
};

// A Java object reference; released when it goes out of scope.
struct JavaObject {
  std::string className;
};

// UnityPlayer-style lookup: the static field "currentActivity", then its
// "getApplicationContext".
JavaObject CurrentApplicationContext();

class ApkUtils {
 public:
  static constexpr const char* kClassName = "com.tovex.tools.install.ApkUtils";
  // Starts the system installer for the file; throws JavaException when told
  // to fail or when the file does not exist.
  static void installApk(const JavaObject& context, const std::string& path);

  // Every path handed over so far, oldest first.
  static std::vector<std::string> InstalledPaths();
  // A non-empty message makes every later call throw it; "" installs again.
  static void SetFailure(std::string message);
  static void Reset();
};

// File names the start-up hook of our player knows: the main native library
// (staged as "<name>.new") and the runtime's cache folder under the
// persistent folder, cleared when a new library is staged.
inline constexpr const char* kMainLibraryFile = "libcorvid.so";
inline constexpr const char* kRuntimeCacheFolder = "corvid_runtime_cache";
inline constexpr const char* kLibraryArch = "arm64-v8a";

}  // namespace corvid::Android
