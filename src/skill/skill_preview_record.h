#pragma once
// What one preview play recorded, frame by frame, for the pictures drawn
// from it: the SVG (one picture of the whole play) and the interactive page
// (every frame). The trace is written from the same observer calls, so the
// three never disagree. Frame k is the state after k steps (time k * dt);
// frame 0 is the start.
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/vector2.h"
#include "platform/math/vector3.h"
#include "skill/skill_event.h"

namespace corvid::Skill {

class LocalSkillDisplayConfig;

// A position from this frame on (until the next key).
struct PreviewKey {
  int frame;
  Vector3 at;
};

struct PreviewArea {
  AreaType type;
  Vector3 centre, dir;
  float radius, angle;
  Vector2 rect;
  int number;  // 1-based, in firing order
  int frame;
  std::string source;  // "attack" or "explosion"
};

struct PreviewHit {
  Vector3 at;
  std::string target;
  int frame;
  float time;
  // The knock-back that this hit started (once its delay has passed).
  bool knockBack = false;
  Vector3 velocity{};  // initialised: a hit written as {at, target, frame, time} warns of no missing field
  float distance = 0.0f;
};

struct PreviewUnit {
  std::string name;
  float radius = 0.0f;
  bool owner = false;
  std::vector<PreviewKey> keys;  // one per frame in which it moved
};

struct PreviewBullet {
  int number = 0;
  bool directional = false;
  int made = 0, gone = -1;       // frames; -1: alive at the end
  std::vector<PreviewKey> keys;  // as for units
};

struct SkillPreviewRecording {
  float dt = 0.0f;
  int frames = 0;
  float duration = 0.0f;
  std::vector<std::vector<float>> fired;  // per event, the times it acted
  std::vector<PreviewArea> areas;
  std::vector<PreviewHit> hits;
  std::vector<PreviewUnit> units;
  std::vector<PreviewBullet> bullets;
};

// A number with three decimals ("null" when it is no number), a JSON string,
// and a playfield position as a JSON pair (text for XML or HTML:
// EscapeMarkup in platform/data/markup.h).
std::string PreviewNumber(float v);
std::string PreviewJsonText(std::string_view text);
std::string PreviewPosition(Vector3 p);  // "[x,y]"

// The top-down picture of the whole play: areas, paths, bullets, numbered
// hits, the timeline with the hits' times, and a legend.
std::string SkillPreviewSvg(const LocalSkillDisplayConfig& config, const SkillPreviewRecording& recording);
// One self-contained page that plays the recording frame by frame.
std::string SkillPreviewPage(const LocalSkillDisplayConfig& config, const SkillPreviewRecording& recording,
                             const std::string& title);
// Values of the display that are no number and are therefore not drawn.
std::vector<std::string> SkillPreviewWarnings(const LocalSkillDisplayConfig& config,
                                              const SkillPreviewRecording& recording);

}  // namespace corvid::Skill
