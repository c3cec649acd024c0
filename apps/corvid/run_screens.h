#pragma once
// How `corvid run` shows the update screens: the terminal presenter with the
// scripted answers of --press, the language of --lang, and the failure of a
// --press that a box has no button for (the run then ends with status 1).
#include <optional>
#include <string>
#include <vector>

namespace corvid {
class SceneObject;
}

namespace corvid::app {

struct ScreenOptions {
  std::vector<std::string> presses;  // --press LABEL, in order
  std::string lang;                  // --lang CODE, "" for the configured language
  bool read_keys = true;             // typed numbers (not while the script console reads)
};

// Throws UsageError for a code that is not one of the eight.
void CheckLanguageCode(const std::string& code);
// After the modules are installed and before the boot scene loads; `host`
// is a persistent object of the host that pumps the presenter every frame.
void SetUpScreens(const ScreenOptions& options, SceneObject& host);
// After the run: puts back the presenter that shows nothing.
void TearDownScreens();
// Why the screens ended the run, if they did.
const std::optional<std::string>& ScreensFailure();
// "TITLE: TEXT" of the message box showing now.
std::optional<std::string> BoxShowing();
// "TIP PROGRESS" of the loading screen as it last changed.
const std::string& LastLoadingLine();

}  // namespace corvid::app
