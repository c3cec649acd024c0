// The localisation as the scripts see it, and labels that translate
// themselves through the scripts' function when they are created.
#include "i18n/i18n_fixture.h"
#include "platform/core/engine_loop.h"
#include "platform/lua/lua_class.h"
#include "platform/platform_components.h"
#include "platform/lua/lua_state.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/ui/text.h"
#include "ui/i18n/i18n_text.h"

namespace corvid {
namespace {

class LuaI18nTest : public I18nFixture {
 protected:
  void SetUp() override {
    I18nFixture::SetUp();
    LuaBinder binder(state_.L());
    RegisterPlatformLuaClasses(binder);
    RegisterI18nLua(binder);
  }
  // Gives "" on success and the Lua error text otherwise, so a failed assert inside a chunk shows
  // up in the test's output. The message is copied before the pop, which leaves the stack
  // balanced.
  std::string Run(const std::string& chunk) {
    lua_State* L = state_.L();
    if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
      std::string error = lua_tostring(L, -1);
      lua_pop(L, 1);
      return error;
    }
    return "";
  }
  // Destroyed after TearDown, so the localisation, which may hold script functions, is reset while
  // their state still exists.
  LuaState state_;
};

TEST_F(LuaI18nTest, ScriptsReadTheLanguageAndSetTheTranslation) {
  WriteConfig(R"({"defaultLanguage": 4})");
  WritePreTexts(kTwoPreTexts);
  I18N_PreText::Init();
  // A function given to the manager itself changes nothing; the one given to its TextTranslator
  // counts. That function gets text, language and context, hence "背包/4/-1" under EN. The new
  // translator then replaces it, function included, and Refresh returns to the config's 4 after KO
  // and TH.
  EXPECT_EQ(Run(R"(
    local mgr = I18N_Mgr.Instance
    assert(mgr.CurLanguage == EnLanguage.EN and mgr:GetLanguage() == 4 and EnLanguage.Global == 99)
    assert(I18N_PreText.Translate("确定") == "OK")
    assert(mgr:DoTextTranslate("背包") == "背包")      -- no function yet
    mgr:SetLuaTranslateFunc(function() return "two-argument form is ignored" end)
    assert(mgr:DoTextTranslate("背包") == "背包")
    mgr.TextTranslator:SetLuaTranslateFunc(function(text, lang, ctx) return text .. "/" .. lang .. "/" .. ctx end)
    assert(mgr:DoTextTranslate("背包") == "背包/4/-1")
    assert(mgr:DoTextTranslate("背包", EnLanguage.JP) == "背包/6/-1")
    local t = I18N_TextTranslator.New()
    t:SetLuaTranslateFunc(function(text) return "[" .. text .. "]" end)
    mgr:SetTextTranslator(t)
    assert(mgr:DoTextTranslate("背包") == "[背包]")
    mgr.CurLanguage = EnLanguage.KO
    mgr:SetLanguage(EnLanguage.TH)
    assert(mgr.CurLanguage == EnLanguage.TH)
    mgr:Refresh()
    assert(mgr.CurLanguage == EnLanguage.EN)
  )"), "");
}

TEST_F(LuaI18nTest, AFailingScriptFunctionGivesTheTextBack) {
  ASSERT_EQ(Run(R"(I18N_Mgr.Instance.TextTranslator:SetLuaTranslateFunc(function(text) error("boom") end))"), "");
  EXPECT_EQ(I18N_Mgr::Instance().DoTextTranslate("背包"), "背包");
  // Lua would readily turn 42 into a string, but a result that is not a string counts as a
  // failure, and the original text comes back.
  ASSERT_EQ(Run(R"(I18N_Mgr.Instance.TextTranslator:SetLuaTranslateFunc(function(text) return 42 end))"), "");
  EXPECT_EQ(I18N_Mgr::Instance().DoTextTranslate("背包"), "背包");
}

TEST_F(LuaI18nTest, LabelsTranslateOnceWhenCreated) {
  EngineLoop engine;
  // Set before the label exists, because the translation happens while the object is being
  // instantiated.
  ASSERT_EQ(Run(R"(I18N_Mgr.Instance.TextTranslator:SetLuaTranslateFunc(function(text, lang) return text .. "@" .. lang end))"),
            "");
  const auto tmpl = ObjectTemplate::FromJson(R"({"name": "Bag", "components": [
      {"type": "Text"}, {"type": "I18N_Text", "fields": {"Content": "背包"}}]})", "bag.json");
  SceneObject* bag = tmpl->Instantiate();
  Text* label = bag->GetComponent<Text>();
  // No config is written here, so the language is the default Simplified Chinese, number 1.
  EXPECT_EQ(label->text(), "背包@1");
  // The component has found the Text on its own object by itself; the template names no link
  // between them.
  EXPECT_EQ(bag->GetComponent<I18N_Text>()->component_text.Get(), label);
  // The language changes and a whole frame runs, yet the label keeps its text: a label made
  // earlier does not follow a later SetLanguage.
  I18N_Mgr::Instance().SetLanguage(EnLanguage::EN);
  engine.Step(1.0 / 60);
  EXPECT_EQ(label->text(), "背包@1");  // no second translation
}

}  // namespace
}  // namespace corvid
