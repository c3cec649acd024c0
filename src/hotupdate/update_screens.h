#pragma once
// The update screens in the scene JSON form, for boot scenes that carry
// them: the loading screen "UILoading" (GameUILoading with its tip,
// percentage, bar, both titles and the tips area) and "UpdateRoot" with the
// message box "MessageBox" (three button slots) and the announcement panel
// "Announcement", both hidden until used, the development patch selector's
// hidden "DebugRoot", and "HotUpdate" with the update controller (the
// launcher's HotUpdateProxyDebug) wired to them. Its UpdateRoot stays unset:
// scripts reuse the update's message box after the game has started, which
// the launcher's hiding of UpdateRoot at game start would take from them.
// Four objects, ready to stand in a scene's "objects" array.
#include <string>
#include <string_view>

namespace corvid {

std::string_view UpdateScreensJson();

// A boot scene: the launcher's object (Launcher, Startup, DebugReportManager)
// and the update screens; what `corvid run` uses for a game without
// Scenes/boot.json.
std::string DefaultBootSceneJson();

}  // namespace corvid
