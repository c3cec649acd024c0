#pragma once
// ClientUtil: versions, blocking HTTP calls for start-up and the update,
// small file helpers and MD5. Static; the blocking calls run on the calling
// thread and are meant for the start-up and update phases.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvid {

class Routine;

// The outcome of a web request, as the engine reports it.
enum class WebRequestResult { InProgress = 0, Success = 1, ConnectionError = 2, ProtocolError = 3,
                              DataProcessingError = 4 };

class ClientUtil {
 public:
  // Text of "Config/Action/" + name inside the installed package; empty
  // (logged) when the entry is missing.
  static std::string ReadActionCfg(const std::string& name);

  // -1, 0, 1 comparing dot-separated numbers part by part. Versions with
  // different part counts (or a part that is no 32-bit number) throw
  // VersionCompareError: "版本比较异常！版本格式不一致！！ v1:[..]  v2:[..]".
  static int CompareVersion(std::string_view v1, std::string_view v2);

  // The installed version: the newer of the package's and the persistent
  // "version.txt" lists (the package wins a tie), its last line.
  static std::string GetCurrentVersion();

  // HEAD with a timeout in seconds; true on a success status. Failures log
  // the warning url + " doesn't exist: " + reason.
  static bool HTTPUrlExists(const std::string& url, float timeout);
  // GET, waited for on the calling thread. `result` is the body on success,
  // else empty.
  static WebRequestResult WebRequestGetTextSync(const std::string& url, std::string& result, float timeout);
  static std::string HTTPGetText(const std::string& url, float timeout);
  // GET without blocking the frame; then callback(result code, body or "").
  static Routine WebRequestGetText(std::string url, std::function<void(WebRequestResult, std::string)> callback,
                                   float timeout);

  static bool IsReleaseVersion() { return true; }
  static std::string Md5(std::string_view data);

  // Last line of the file at `strVersion`, trimmed; empty when missing.
  static std::string GetVersionInFile(const std::string& strVersion);
  static std::string ReadFile(const std::string& strFileName);  // empty when missing
  // Creates or truncates the file; writes the content and one "\n". False
  // (logged) when the file cannot be written.
  static bool WriteFile(const std::string& strFileName, std::string_view strContent);
  static bool CheckFileExist(const std::string& strFileName);

  // Lines of a version list without their line ends; trailing empty lines dropped.
  static std::vector<std::string> SplitVersionLines(std::string_view text);
};

}  // namespace corvid
