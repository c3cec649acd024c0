// The boot configuration readers on arbitrary text: "game_settings",
// "log_config", "modules_conf.json", version strings and file-name patterns.
// Each may refuse its input with an exception, never crash.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "boot/client_util.h"
#include "boot/custom_log.h"
#include "boot/game_settings.h"
#include "boot/modules_mgr.h"
#include "boot/path_util.h"

// Takes the first input byte modulo 5 to choose a reader and hands it the remaining bytes, so an
// empty input is dropped. Exceptions derived from std::exception are absorbed; another thrown type
// would end the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    switch (data[0] % 5) {
      case 0:
        // The settings object is shared by the whole process, so it is reset to keep one input's
        // values from reaching the next.
        corvid::GameSettings::ResetInstance();
        corvid::GameSettings::Instance().InitFromText(text);
        break;
      case 1:
        corvid::CustomLog::InitFromText(text);
        break;
      case 2: {
        const corvid::Modules_Mgr modules(text);
        (void)modules.GetModuleDir(text);
        break;
      }
      case 3: {
        const size_t cut = text.find('\n');
        // "1.2\n1.3" compares 1.2 with 1.3; without a newline the second version is empty.
        corvid::ClientUtil::CompareVersion(text.substr(0, cut), cut == text.npos ? "" : text.substr(cut + 1));
        (void)corvid::ClientUtil::SplitVersionLines(text);
        break;
      }
      default: {
        const size_t cut = text.find('\n');
        (void)corvid::PathUtil::MatchPattern(text.substr(0, cut), cut == text.npos ? "*" : text.substr(cut + 1));
        (void)corvid::PathUtil::GetFileName(text, true);
        (void)corvid::PathUtil::GetParentPath(text, 2);
        break;
      }
    }
  } catch (const std::exception&) {
  }
  return 0;
}
