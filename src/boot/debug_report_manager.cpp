/*
 * Hands the crash agent its report folder and application id before enabling capture, so both are
 * already in place when the handlers are installed. An empty id is accepted and logged as
 * "(none)".
 */
#include "boot/debug_report_manager.h"

#include "boot/crash_reporter.h"
#include "platform/app/application.h"
#include "platform/core/log.h"

namespace corvid {

void DebugReportManager::Start() {
  Log::Warning("初始化错误收集环境！");
  CrashReporter::SetDebugMode(false);
  CrashReporter::SetReportFolder(Application::PersistentDataPath());
  CrashReporter::Init(AppIdForAndroid);
  CrashReporter::EnableExceptionCatch();
  CrashReporter::Log("crash reporter initialised, app id " + (AppIdForAndroid.empty() ? "(none)" : AppIdForAndroid) +
                     ", reports go to " + Application::PersistentDataPath());
  Log::Warning("异常捕获环境初始化完成！");
}

}  // namespace corvid
