// The language manager: the default language from "i18n_config", Refresh,
// SetLanguage's line, the translator, and what a bad config does.
#include "i18n/i18n_fixture.h"
#include "platform/core/log.h"

namespace corvid {
namespace {

using I18nMgrTest = I18nFixture;

TEST_F(I18nMgrTest, DefaultLanguageComesFromTheConfigAndRefreshBringsItBack) {
  // Has to be in place before the manager is first asked for, since its language is checked
  // straight after. 6 is JP.
  WriteConfig(R"({"defaultLanguage": 6})");
  LogCapture log;
  I18N_Mgr& mgr = I18N_Mgr::Instance();
  EXPECT_EQ(mgr.CurLanguage, EnLanguage::JP);
  mgr.SetLanguage(EnLanguage::EN);
  EXPECT_EQ(mgr.GetLanguage(), EnLanguage::EN);
  // The language change is reported at error level, so a test that expects an empty error log must
  // set CurLanguage directly instead.
  EXPECT_EQ(log.Texts(LogLevel::Error), std::vector<std::string>{"SetLanguage lang = EN"});
  mgr.Refresh();
  EXPECT_EQ(mgr.CurLanguage, EnLanguage::JP);
}

TEST_F(I18nMgrTest, InitKeepsAChosenLanguageAndInstallsAFreshTranslator) {
  WriteConfig(R"({"defaultLanguage": 4})");
  I18N_Mgr& mgr = I18N_Mgr::Instance();
  const auto first = mgr.TextTranslator;
  ASSERT_NE(first, nullptr);
  mgr.SetLanguage(EnLanguage::KO);
  // A second Init replaces the translator but not the language: KO stays although the config says
  // 4, which is EN. Going back to the default is left to Refresh.
  mgr.Init();
  EXPECT_EQ(mgr.CurLanguage, EnLanguage::KO);
  EXPECT_NE(mgr.TextTranslator, first);
  // Without a script function a text comes back as it is.
  EXPECT_EQ(mgr.DoTextTranslate("背包"), "背包");
}

TEST_F(I18nMgrTest, ConfigWithoutTheKeyOrWithoutTheAssetGivesSimplifiedChinese) {
  WriteConfig("{}");
  EXPECT_EQ(I18N_Mgr::Instance().CurLanguage, EnLanguage::ZH_CN);
  // Without this reset the second check would merely see the language left over from the first.
  ResetI18nState();
  std::filesystem::remove(GamePath("Resources/i18n_config.json"));
  EXPECT_EQ(I18N_Mgr::Instance().CurLanguage, EnLanguage::ZH_CN);
}

TEST_F(I18nMgrTest, MalformedConfigIsLoggedWithTheAssetAndPositionAndTheDefaultHolds) {
  // The cases are broken syntax, a value of the wrong type, a number outside the languages and a
  // root that is not an object.
  const struct {
    const char* text;
    const char* where;
  } cases[] = {
      {"{\"defaultLanguage\": 4,,}", "i18n_config.json: JSON parse error at line 1, column"},
      {"{\"defaultLanguage\": \"en\"}", "i18n_config.json: defaultLanguage: \"en\" is not a language"},
      {"{\"defaultLanguage\": 42}", "i18n_config.json: defaultLanguage: 42 is not a language"},
      {"[4]", "i18n_config.json: expected a JSON object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts each case from a fresh manager, so the bad text is really read and its error counted
    // in this round's log.
    ResetI18nState();
    WriteConfig(c.text);
    LogCapture log;
    EXPECT_EQ(I18N_Mgr::Instance().CurLanguage, EnLanguage::ZH_CN);
    // Stops the test when there is no message, because the next line indexes the first one.
    ASSERT_EQ(log.Texts(LogLevel::Error).size(), 1u);
    EXPECT_NE(log.Texts(LogLevel::Error)[0].find(c.where), std::string::npos) << log.Texts(LogLevel::Error)[0];
  }
}

// Puts the arguments it receives into the result, so a test can see which language and context
// arrived.
class Prefixer : public ITextTranslator {
 public:
  void SetLuaTranslateFunc(LuaFunction) override {}
  std::string DoTranslate(const std::string& str, EnLanguage lang, int contextID, bool isOnlyFixed) override {
    return std::to_string(static_cast<int>(lang)) + ":" + std::to_string(contextID) + ":" + str;
  }
};

TEST_F(I18nMgrTest, DoTextTranslateGoesThroughTheInstalledTranslator) {
  WriteConfig(R"({"defaultLanguage": 4})");
  I18N_Mgr& mgr = I18N_Mgr::Instance();
  mgr.SetTextTranslator(std::make_shared<Prefixer>());
  // With no language given the current one is passed, here 4, and the context defaults to -1.
  EXPECT_EQ(mgr.DoTextTranslate("背包"), "4:-1:背包");
  EXPECT_EQ(mgr.DoTextTranslate("背包", EnLanguage::TH), "7:-1:背包");
}

TEST(I18nConfigTest, CodeMapsRunBothWays) {
  EXPECT_EQ(I18N_Config::LangEnumNameDic().size(), 8u);
  for (const auto& [lang, code] : I18N_Config::LangEnumNameDic()) {
    // Each code leads back to its own language, so no two of the eight share a code. Global has
    // none.
    EXPECT_EQ(I18N_Config::LangNameEnumDic().at(code), lang);
  }
  EXPECT_EQ(I18N_Config::LangEnumNameDic().at(EnLanguage::JP), "jp");
  EXPECT_EQ(I18N_Config::LangEnumNameDic().count(EnLanguage::Global), 0u);
}

}  // namespace
}  // namespace corvid
