// A skill display that parses but may be hostile (huge or tiny times,
// distances, counts, nested bullets, missing assets), played as `corvid skill
// play` plays it: a bounded run with its trace and picture, which ends
// whatever the values.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/data/json_document.h"
#include "skill/skill_display_config.h"
#include "skill/skill_preview.h"

using namespace corvid;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    Skill::LocalSkillSystemSetting::Create();
    return true;
  }();
  (void)once;
  auto doc = JsonDocument::TryParse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!doc) return 0;
  Skill::LocalSkillDisplayConfig display;
  try {
    display.Deserialize(doc->Root());
  } catch (const Skill::SkillFormatError&) {
    return 0;
  }
  Skill::SkillPreviewOptions options;
  options.enemies = 3;
  options.trace = true;
  options.svg = true;
  options.html = true;
  // A second of play at most: a long preview time is the display's right,
  // but the fuzzer wants many short runs.
  options.duration = 1.0f;
  (void)Skill::PlaySkillPreview(display, options);
  return 0;
}
