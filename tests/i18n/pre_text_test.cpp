// Pre-texts: lookup by language, the missing key, duplicates and bad assets.
#include "i18n/i18n_fixture.h"
#include "platform/core/log.h"

namespace corvid {
namespace {

using PreTextTest = I18nFixture;

TEST_F(PreTextTest, TranslateGivesTheFormOfTheCurrentLanguage) {
  WritePreTexts(kTwoPreTexts);
  I18N_PreText::Init();
  // Global and None have no form of their own. A key that exists then gives an empty text, not the
  // key, and logs nothing.
  const struct {
    EnLanguage lang;
    const char* text;
  } cases[] = {{EnLanguage::ZH_CN, "确定"}, {EnLanguage::ZH_HK, "確定"}, {EnLanguage::ZH_TW, "確定"},
               {EnLanguage::EN, "OK"},      {EnLanguage::KO, "확인"},     {EnLanguage::JP, "OK"},
               {EnLanguage::TH, "ตกลง"},    {EnLanguage::VN, "Đồng ý"},  {EnLanguage::Global, ""},
               {EnLanguage::None, ""}};
  LogCapture log;
  for (const auto& c : cases) {
    // Assigned directly because SetLanguage writes an error line, which would spoil the check for
    // an empty log below.
    I18N_Mgr::Instance().CurLanguage = c.lang;
    EXPECT_EQ(I18N_PreText::Translate("确定"), c.text) << static_cast<int>(c.lang);
  }
  I18N_Mgr::Instance().CurLanguage = EnLanguage::EN;
  // The key is the whole Chinese text with its placeholder, and the result keeps "{0:#0.00}"
  // unfilled for the caller to format.
  EXPECT_EQ(I18N_PreText::Translate("需要下载大小： {0:#0.00} MB大小的资源"), "{0:#0.00} MB of resources to download");
  EXPECT_TRUE(log.Texts(LogLevel::Error).empty());
}

TEST_F(PreTextTest, MissingKeyComesBackWithOneErrorPerKey) {
  WritePreTexts(kTwoPreTexts);
  I18N_PreText::Init();
  I18N_Mgr::Instance().CurLanguage = EnLanguage::EN;
  LogCapture log;
  // Six failed lookups leave two log lines, in the order of the first misses, so a text asked for
  // in each frame does not flood the log.
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(I18N_PreText::Translate("没有的键"), "没有的键");
    EXPECT_EQ(I18N_PreText::Translate("另一个"), "另一个");
  }
  EXPECT_EQ(log.Texts(LogLevel::Error),
            (std::vector<std::string>{"Translate key not exist = 没有的键", "Translate key not exist = 另一个"}));
  // A reload reports afresh.
  I18N_PreText::Init();
  I18N_PreText::Translate("没有的键");
  // Two lines from before the reload and one new: Init forgets which keys were already reported.
  EXPECT_EQ(log.Texts(LogLevel::Error).size(), 3u);
}

TEST_F(PreTextTest, DuplicateKeyStopsLoadingThereAndKeepsTheEntriesBefore) {
  // The third entry repeats "一". Loading stops there, so "三" behind it is not reached, while "一"
  // keeps its first form, "one".
  WritePreTexts(R"({"content": [{"zh_cn": "一", "en": "one"}, {"zh_cn": "二", "en": "two"},
                                {"zh_cn": "一", "en": "uno"}, {"zh_cn": "三", "en": "three"}]})");
  LogCapture log;
  I18N_PreText::Init();
  EXPECT_EQ(I18N_PreText::dicItems().size(), 2u);
  ASSERT_NE(I18N_PreText::Find("一"), nullptr);
  EXPECT_EQ(I18N_PreText::Find("一")->en, "one");
  EXPECT_EQ(I18N_PreText::Find("三"), nullptr);
  ASSERT_EQ(log.Texts(LogLevel::Error).size(), 1u);
  // The position in the message counts from zero, so content[2] is the third entry.
  EXPECT_NE(log.Texts(LogLevel::Error)[0].find("i18n_pretext.json: content[2]"), std::string::npos);
}

TEST_F(PreTextTest, MalformedAssetLeavesNoPreTextsAndNamesThePlace) {
  const struct {
    const char* text;
    const char* where;
  } cases[] = {
      {R"({"content": [{"zh_cn": "一"},)", "i18n_pretext.json: JSON parse error at line 2, column 1"},
      {R"({"content": [{"zh_cn": "一"}, {"zh_cn": "二", "en": 2}]})", "i18n_pretext.json: content[1].en: expected a string"},
      {R"({"content": [{"zh_cn": "一"}, "二"]})", "i18n_pretext.json: content[1]: expected an object"},
      {R"({"content": {"zh_cn": "一"}})", "i18n_pretext.json: content: expected an array"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    WritePreTexts(kTwoPreTexts);
    // A good load comes first, so the empty table at the end proves that the old entries were
    // dropped and not just that nothing was added.
    I18N_PreText::Init();
    ASSERT_EQ(I18N_PreText::dicItems().size(), 2u);
    WritePreTexts(c.text);
    LogCapture log;
    I18N_PreText::Init();
    // Unlike a duplicate key, a malformed asset keeps nothing, not even the valid entry before the
    // bad one in the second case.
    EXPECT_TRUE(I18N_PreText::dicItems().empty());
    ASSERT_EQ(log.Texts(LogLevel::Error).size(), 1u);
    EXPECT_NE(log.Texts(LogLevel::Error)[0].find(c.where), std::string::npos) << log.Texts(LogLevel::Error)[0];
  }
}

TEST_F(PreTextTest, BootSlotsReachTheLocalisation) {
  WriteConfig(R"({"defaultLanguage": 4})");
  WritePreTexts(kTwoPreTexts);
  // Goes through the service slots instead of calling I18N_Mgr and I18N_PreText by name.
  CallHook(Services().i18n_mgr_touch);
  CallHook(Services().i18n_pretext_init);
  // Shows that both assets took effect: without the pre-texts there is no "OK", and without the
  // config the language would be Chinese.
  EXPECT_EQ(TranslatePreText("确定"), "OK");
}

}  // namespace
}  // namespace corvid
