#pragma once
// A game folder whose Resources hold the localisation's two assets, and the
// localisation back at its fresh start around each test.
#include <gtest/gtest.h>

#include "support/boot_fixture.h"
#include "ui/i18n/i18n_mgr.h"
#include "ui/i18n/i18n_module.h"
#include "ui/i18n/i18n_pre_text.h"

namespace corvid {

class I18nFixture : public BootFixture {
 protected:
  void SetUp() override {
    BootFixture::SetUp();
    InstallI18nModule();
  }
  void WriteConfig(const std::string& json) { WriteResource("i18n_config.json", json); }
  void WritePreTexts(const std::string& json) { WriteResource("i18n_pretext.json", json); }
};

// Two entries in every language.
inline const char* kTwoPreTexts = R"({"content": [
  {"zh_cn": "确定", "zh_hk": "確定", "zh_tw": "確定", "en": "OK", "ko": "확인", "jp": "OK", "th": "ตกลง", "vn": "Đồng ý"},
  {"zh_cn": "需要下载大小： {0:#0.00} MB大小的资源", "zh_hk": "需要下載 {0:#0.00} MB 的資源", "zh_tw": "需要下載 {0:#0.00} MB 的資源",
   "en": "{0:#0.00} MB of resources to download", "ko": "{0:#0.00} MB 다운로드 필요", "jp": "{0:#0.00} MBのダウンロードが必要です",
   "th": "ต้องดาวน์โหลด {0:#0.00} MB", "vn": "Cần tải {0:#0.00} MB"}]})";

}  // namespace corvid
