// The demo's built-in pre-texts: every text that start-up and the update
// code hand to the pre-text lookup has an entry, and every entry has a real
// form in each of the eight languages with the key's placeholders. The texts
// are read from the code that shows them, so new screens are covered as
// they are written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>

#include "platform/data/json_document.h"
#include "ui/i18n/i18n_pre_text.h"

namespace corvid {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The C++ string literal's text (the escapes the code uses).
std::string Unescape(const std::string& literal) {
  std::string out;
  for (size_t i = 0; i < literal.size(); ++i) {
    if (literal[i] != '\\' || i + 1 == literal.size()) {
      out += literal[i];
      continue;
    }
    const char c = literal[++i];
    out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
  }
  return out;
}

// Every literal passed straight to a translating call, with where it stands.
std::map<std::string, std::string> TranslatedTexts() {
  static const std::regex call(R"re(\b(?:Translate|TranslatePreText|SetLoadingProgress|T)\(\s*(?:u8)?"((?:[^"\\]|\\.)*)")re");
  std::map<std::string, std::string> texts;
  for (const char* dir : {"src/boot", "src/hotupdate"}) {
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(CORVID_SOURCE_DIR) / dir)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      const std::string code = ReadAll(entry.path());
      for (std::sregex_iterator it(code.begin(), code.end(), call), end; it != end; ++it) {
        texts.emplace(Unescape((*it)[1].str()), fs::relative(entry.path(), CORVID_SOURCE_DIR).string());
      }
    }
  }
  return texts;
}

std::multiset<std::string> Placeholders(const std::string& text) {
  static const std::regex placeholder(R"(\{[^}]*\})");
  std::multiset<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it) found.insert(it->str());
  return found;
}

I18PreTextLst DemoPreTexts() {
  const std::string path = std::string(CORVID_SOURCE_DIR) + "/examples/demo/Resources/i18n_pretext.json";
  return I18PreTextLst::Parse(ReadAll(path), path);
}

TEST(DemoPreTextTest, EveryTranslatedTextOfTheCodeHasAnEntry) {
  std::set<std::string> keys;
  for (const I18PreText& pre : DemoPreTexts().content) keys.insert(pre.zh_cn);
  const auto texts = TranslatedTexts();
  // The start-up's own two, at least, are always there.
  ASSERT_TRUE(texts.count("开始加载") && texts.count("正在初始化环境"));
  for (const auto& [text, file] : texts) {
    EXPECT_TRUE(keys.count(text)) << file << ": \"" << text << "\" has no entry in the demo's i18n_pretext";
  }
}

TEST(DemoPreTextTest, EveryEntryHasEachLanguageWithTheKeysPlaceholders) {
  const I18PreTextLst list = DemoPreTexts();
  ASSERT_GE(list.content.size(), 30u);
  std::set<std::string> keys;
  for (const I18PreText& pre : list.content) {
    SCOPED_TRACE(pre.zh_cn);
    EXPECT_TRUE(keys.insert(pre.zh_cn).second) << "a duplicate key stops the loading";
    for (const std::string* form : {&pre.zh_hk, &pre.zh_tw, &pre.en, &pre.ko, &pre.jp, &pre.th, &pre.vn}) {
      EXPECT_FALSE(form->empty());
      EXPECT_EQ(Placeholders(*form), Placeholders(pre.zh_cn)) << *form;
    }
    // The other languages are translations, not the Chinese key again.
    for (const std::string* form : {&pre.en, &pre.ko, &pre.th, &pre.vn}) EXPECT_NE(*form, pre.zh_cn);
  }
}

}  // namespace
}  // namespace corvid
