#include "run_screens.h"

#include "options.h"
#include "platform/app/application.h"
#include "platform/core/component.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/ui/terminal_screen.h"
#include "ui/i18n/i18n_mgr.h"
#include "ui/i18n/i18n_pre_text.h"

namespace corvid::app {

namespace {

std::optional<std::string> g_failure;
std::optional<std::pair<uint64_t, std::string>> g_box_showing;
std::string g_last_loading;

// The terminal, and a note of what it showed last: a run that ends inside
// the update says where it stood.
class RunScreen : public TerminalScreen {
 public:
  using TerminalScreen::TerminalScreen;
  void LoadingShown(std::string_view tips, std::string_view progress, float value) override {
    TerminalScreen::LoadingShown(tips, progress, value);
    g_last_loading.assign(tips);
    if (!progress.empty()) g_last_loading.append(" ").append(progress);
  }
  void BoxShown(uint64_t id, const BoxView& box) override {
    TerminalScreen::BoxShown(id, box);
    g_box_showing.emplace(id, box.title + ": " + box.content);
  }
  void BoxHidden(uint64_t id) override {
    TerminalScreen::BoxHidden(id);
    if (g_box_showing && g_box_showing->first == id) g_box_showing.reset();
  }
};

// Typed answers and due presses once a frame.
class ScreenPump : public Component {
 protected:
  void Update() override { HostScreen::Current().Frame(); }
};

// A label answers to --press LABEL as it stands or as the pre-text of LABEL
// in the current language, so that `--press 取消` also presses "Cancel".
bool LabelMatches(std::string_view label, std::string_view wanted) {
  if (label == wanted) return true;
  const I18PreText* pre = I18N_PreText::Find(wanted);
  if (pre == nullptr) return false;
  const std::string* form = pre->For(I18N_Mgr::Instance().CurLanguage);
  return form != nullptr && *form == label;
}

}  // namespace

void CheckLanguageCode(const std::string& code) {
  const auto& codes = I18N_Config::LangNameEnumDic();
  if (codes.count(code)) return;
  std::string known;
  for (const auto& [name, lang] : codes) known += (known.empty() ? "" : ", ") + name;
  throw UsageError("unknown language '" + code + "' (" + known + ")");
}

void SetUpScreens(const ScreenOptions& options, SceneObject& host) {
  g_failure.reset();
  g_box_showing.reset();
  g_last_loading.clear();
  if (!options.lang.empty()) {
    I18N_Mgr& mgr = I18N_Mgr::Instance();  // Init reads the configured language first
    mgr.CurLanguage = I18N_Config::LangNameEnumDic().at(options.lang);
    Log::Info("--lang " + options.lang + ": the language is " + LanguageName(mgr.CurLanguage));
  }
  TerminalScreen::Options screen;
  screen.presses.assign(options.presses.begin(), options.presses.end());
  screen.matches = &LabelMatches;
  screen.read_keys = options.read_keys;
  screen.fail = [](const std::string& message) {
    Log::Error(message);
    if (!g_failure) g_failure = message;
    Application::Quit();
  };
  HostScreen::Install(std::make_unique<RunScreen>(std::move(screen)));
  host.AddComponent<ScreenPump>();
}

void TearDownScreens() { HostScreen::Install(nullptr); }

const std::optional<std::string>& ScreensFailure() { return g_failure; }

std::optional<std::string> BoxShowing() {
  if (!g_box_showing) return std::nullopt;
  return g_box_showing->second;
}
const std::string& LastLoadingLine() { return g_last_loading; }

}  // namespace corvid::app
