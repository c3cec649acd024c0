// The localisation's two built-in assets on arbitrary text: "i18n_config"
// and "i18n_pretext", then lookups in what loaded. Each may refuse its input
// with an exception, never crash.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "ui/i18n/i18n_mgr.h"
#include "ui/i18n/i18n_pre_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    if (data[0] % 2 == 0) {
      (void)corvid::I18FileConfig::Parse(text, "fuzz");
    } else {
      const corvid::I18PreTextLst list = corvid::I18PreTextLst::Parse(text, "fuzz");
      corvid::I18N_PreText::Load(list, "fuzz");
      for (const corvid::I18PreText& pre : list.content) (void)corvid::I18N_PreText::Find(pre.zh_cn);
      corvid::I18N_PreText::Reset();
    }
  } catch (const std::exception&) {
  }
  return 0;
}
