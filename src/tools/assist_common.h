#pragma once
// AssistCommon: file and folder operations for build tools. Failures are
// written to the log; nothing throws. Main thread (any thread for the pure
// file operations).
#include <string>
#include <string_view>

namespace corvid::AssistTools {

class AssistCommon {
 public:
  // Creates or replaces the file: the content and one line end (UTF-8).
  static bool WriteFile(const std::string& strFileName, std::string_view strContent);
  // Deletes the folder with everything in it if it exists, then creates it empty.
  static void AssureDirectoryEmpty(const std::string& strPath);
  static void AssureDirectoryExist(const std::string& strPath);
  static void SafeDirectoryDelete(const std::string& strPath);
  static void SafeFileDelete(const std::string& strFile);
  // Every file into the destination (replacing), then every subfolder alike.
  static bool DirectoryCopy(const std::string& sourceDirName, const std::string& destDirName);
  // Deletes every file in the tree whose extension (with its dot) equals strExt exactly.
  static void DelFilesWithExt(const std::string& strPath, std::string_view strExt);
  // The folder that contains the application's data folder.
  static std::string GetProjectPath();
  static std::string Window2Unix(std::string_view str);
};

}  // namespace corvid::AssistTools
