// Arbitrary text read as a skill display, then written and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/json_document.h"
#include "platform/log.h"
#include "skill/skill_display_config.h"

using namespace corvid;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    Skill::LocalSkillSystemSetting::Create();
    return true;
  }();
  (void)once;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = JsonDocument::TryParse(text);
  if (!doc) return 0;
  Skill::LocalSkillDisplayConfig display;
  try {
    display.Deserialize(doc->Root());
  } catch (const Skill::SkillFormatError&) {
    return 0;
  }
  // What was read must write and read back to the same text.
  std::string first = Skill::WriteSkillDisplay(display, 0);
  auto again = Skill::ReadSkillDisplay(first);
  std::string second = Skill::WriteSkillDisplay(*again, 0);
  if (first != second) std::abort();
  for (const auto& e : display.Events) e->CloneEvent();
  return 0;
}
