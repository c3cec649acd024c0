#pragma once
// A headless preview of one skill display: an owner and a field of enemies
// are made from object templates, the display plays for a while on a fixed
// step, and what happened comes back as a trace (one JSON object a line:
// events that act, attack areas, hits, knock-backs, effects and bullets made
// and disposed), a top-down SVG picture of the x-y playfield and a page that
// plays it frame by frame, all from the same run. Asset paths
// of the display (effects, bullets, sounds) are looked up in a content
// folder; each one that is missing is reported once and the play goes on.
// Runs on the thread that calls it, with its own engine loop (none may be
// running), and leaves the skill system as it found it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvid {
class ObjectTemplate;
}

namespace corvid::Skill {

class LocalSkillDisplayConfig;

struct SkillPreviewOptions {
  enum class Layout { Ring, Line, Grid };
  // Templates in the scene JSON form; none takes the built-in unit (an
  // EntityBehaviour, a 1 x 1 rectangle, a box and a capsule collider, an
  // "idle" and an "attack" state).
  std::shared_ptr<ObjectTemplate> owner, enemy;
  int enemies = 8;
  Layout layout = Layout::Ring;
  float spread = 5.0f;     // ring radius; half the width of a line or grid, whose near row stands that far ahead
  std::string contentDir;  // where asset paths are found; empty: every asset is missing
  float dt = 1.0f / 60.0f;
  std::optional<float> duration;  // none: the display's preview time
  uint32_t seed = 1;
  bool trace = false, svg = false, html = false;  // what to produce
  std::string title;                              // of the page
};

struct SkillPreviewResult {
  std::string trace;  // JSON lines
  std::string svg;
  std::string html;  // the interactive page
  int hits = 0;
  int frames = 0;
  float duration = 0.0f;
  // Messages for the user, each once: missing assets first, then the log.
  std::vector<std::string> messages;
  // Values of the display that are no number: left out of the pictures.
  std::vector<std::string> warnings;
};

// The built-in unit template.
std::shared_ptr<ObjectTemplate> BuiltInPreviewUnit(const std::string& name);

SkillPreviewResult PlaySkillPreview(LocalSkillDisplayConfig& config, const SkillPreviewOptions& options);

}  // namespace corvid::Skill
