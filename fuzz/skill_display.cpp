// Arbitrary text read as a skill display, then written and read back.
// RapidJSON has undefined behaviour of its own under UBSan; build with
// fuzz/ubsan_ignorelist.txt (the fuzz preset uses it) to look past it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/data/json_document.h"
#include "platform/core/log.h"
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
  // Written text reads back to the same values. One round first: records the
  // input left out keep their New values, and a null list among them comes
  // back as an empty one.
  std::string first = Skill::WriteSkillDisplay(display, 0);
  std::string second = Skill::WriteSkillDisplay(*Skill::ReadSkillDisplay(first), 0);
  std::string third = Skill::WriteSkillDisplay(*Skill::ReadSkillDisplay(second), 0);
  if (second != third) std::abort();
  for (const auto& e : display.Events) e->CloneEvent();
  return 0;
}
