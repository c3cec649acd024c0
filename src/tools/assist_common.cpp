/*
 * Does the file and folder chores of build tools: writing, copying and directory creation go to
 * ClientUtil and PathUtil, deletion goes straight to std::filesystem. The delete calls pass an
 * error_code and log what it reports, so they return nothing; DirectoryCopy gathers its failures
 * in its result instead.
 */
#include "tools/assist_common.h"

#include <filesystem>
#include <system_error>

#include "boot/client_util.h"
#include "boot/path_util.h"
#include "platform/app/application.h"
#include "platform/core/log.h"

namespace corvid::AssistTools {

namespace fs = std::filesystem;

bool AssistCommon::WriteFile(const std::string& strFileName, std::string_view strContent) {
  return ClientUtil::WriteFile(strFileName, strContent);
}

void AssistCommon::AssureDirectoryEmpty(const std::string& strPath) { PathUtil::CheckAndCreateDirectory(strPath, true); }

void AssistCommon::AssureDirectoryExist(const std::string& strPath) { PathUtil::CheckAndCreateDirectory(strPath, false); }

void AssistCommon::SafeDirectoryDelete(const std::string& strPath) {
  std::error_code ec;
  // A missing path, or one that is not a directory, ends quietly here.
  if (!fs::is_directory(strPath, ec)) return;
  fs::remove_all(strPath, ec);
  if (ec) Log::Error("can't delete directory " + strPath + ": " + ec.message());
}

void AssistCommon::SafeFileDelete(const std::string& strFile) {
  std::error_code ec;
  if (!fs::is_regular_file(strFile, ec)) return;
  fs::remove(strFile, ec);
  if (ec) Log::Error("can't delete file " + strFile + ": " + ec.message());
}

bool AssistCommon::DirectoryCopy(const std::string& sourceDirName, const std::string& destDirName) {
  std::error_code ec;
  if (!fs::is_directory(sourceDirName, ec)) {
    Log::Error("can't copy directory " + sourceDirName + ": it does not exist");
    return false;
  }
  AssureDirectoryExist(destDirName);
  bool ok = true;
  for (const auto& file : PathUtil::GetFiles(sourceDirName)) {
    // The copy stands left of && so that it runs even after a failure; the other way round, one
    // failed file would skip the rest.
    ok = PathUtil::CopyFile(file, PathUtil::Combine(destDirName, PathUtil::GetFileName(file, false)), true) && ok;
  }
  for (const auto& dir : PathUtil::GetDirectories(sourceDirName)) {
    ok = DirectoryCopy(dir, PathUtil::Combine(destDirName, PathUtil::GetFileName(dir, false))) && ok;
  }
  return ok;
}

void AssistCommon::DelFilesWithExt(const std::string& strPath, std::string_view strExt) {
  for (const auto& file : PathUtil::GetFiles(strPath, "*", SearchOption::AllDirectories)) {
    // extension() gives the last suffix only: a.tar.gz yields .gz, so .tar.gz matches nothing.
    if (fs::path(file).extension().string() == strExt) SafeFileDelete(file);
  }
}

std::string AssistCommon::GetProjectPath() {
  // Normalising first lets parent_path cut a real folder: /work/game/bin/../Assets becomes
  // /work/game/Assets, then /work/game.
  return fs::path(Application::DataPath()).lexically_normal().parent_path().generic_string();
}

std::string AssistCommon::Window2Unix(std::string_view str) { return PathUtil::Normalize(str); }

}  // namespace corvid::AssistTools
