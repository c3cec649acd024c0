/*
 * Reads a skill display from JSON text and passes editor hooks on to its events. ReadSkillDisplay
 * parses the text and deserialises a new display, whose ReadKeys makes each event by type name,
 * lets it read its own element and hands it to AddEvent. A root that is no object raises, while an
 * unknown event type is only logged. A system setting has to be registered first if the events are
 * to carry condition records, because they ask for one during construction.
 */
#include "skill/skill_display_config.h"

#include "platform/core/log.h"
#include "skill/skill_json.h"
#include "skill/skill_json_form.h"

namespace corvid::Skill {

using J = JsonStreamWork;

// The returned pointer stays valid when Events grows, since only the owning pointers move; it ends
// with the event.
SkillEventBase* SkillDisplayConfig::AddEvent(std::unique_ptr<SkillEventBase> event) {
  if (!event) return nullptr;
  event->ParentConfig = this;
  Events.push_back(std::move(event));
  return Events.back().get();
}

void SkillDisplayConfig::OnGameViewUpdate(SkillDisplay* display, bool isPlaying, bool isPause, bool isPauseLast,
                                          int curSelectID) {
  // Empty slots and disabled events are skipped. A hook must not add or remove events, which would
  // invalidate this loop's iterators.
  for (auto& e : Events)
    if (e && e->Enable()) e->OnGameViewUpdate(display, isPlaying, isPause, isPauseLast, curSelectID);
}

void SkillDisplayConfig::OnGizmoUpdate(SkillDisplay* display, bool isPlaying, bool isPause, bool isPauseLast,
                                       int curSelectID) {
  for (auto& e : Events)
    if (e && e->Enable()) e->OnGizmoUpdate(display, isPlaying, isPause, isPauseLast, curSelectID);
}

void SkillDisplayConfig::ReadKeys(JsonFields& f) {
  SkillOwnerPrefab = f.String("SkillOwnerPrefab", std::string());
  SkillPreviewTime = f.Float("SkillPreviewTime", 5);
  AttackMinDistance = f.Float("AttackMinDistance", 0);
  AttackMaxDistance = f.Float("AttackMaxDistance", 600);
  // Cleared before the list is checked, so a second read replaces the events and a missing list
  // leaves none.
  Events.clear();
  JsonView list = f.Find("Events");
  if (!list.IsArray()) return;
  Events.reserve(list.Size());
  // i counts JSON elements, not stored events: after one skipped element, Events[1] in an error
  // path is the event stored at 0.
  for (size_t i = 0; i < list.Size(); ++i) {
    JsonView element = list[i];
    if (!element.IsObject()) continue;
    JsonView typeValue = element.Find("CurationType");
    // A type that is no text (a number, say) names no known event: it is
    // reported as an unknown type by its JSON text and the read goes on.
    NullableString name = WithIndex("Events", i, [&] {
      if (typeValue && !typeValue.IsString() && !typeValue.IsNull()) return NullableString(typeValue.ToString());
      return typeValue ? WithPath("CurationType", [&] { return J::ReadString(typeValue); }) : NullableString();
    });
    // An element without a type name is dropped without a log entry.
    if (!name || name->empty()) continue;
    std::unique_ptr<SkillEventBase> event = CreateSkillEvent(*name);
    if (!event) {
      Log::Error("DeserializeObject Error: " + *name + " is a unknown skill event type.");
      continue;
    }
    // Read before AddEvent sets the parent and stores the event: a raise leaves no half-read event
    // in the list, and the start time is not clamped against events read earlier.
    WithIndex("Events", i, [&] { event->Deserialize(element); });
    AddEvent(std::move(event));
  }
}

// A new event type needs a line here, or ReadKeys drops its elements as unknown.
std::unique_ptr<SkillEventBase> LocalSkillDisplayConfig::CreateSkillEvent(std::string_view name) const {
  if (name == "CreateBulletEvent") return std::make_unique<CreateBulletEvent>();
  if (name == "PlayFxEvent") return std::make_unique<PlayFxEvent>();
  if (name == "StiffEvent") return std::make_unique<StiffEvent>();
  if (name == "PlayAnimationEvent") return std::make_unique<PlayAnimationEvent>();
  if (name == "PlaySoundEvent") return std::make_unique<PlaySoundEvent>();
  if (name == "PlayMoveEvent") return std::make_unique<PlayMoveEvent>();
  if (name == "AddBuffEvent") return std::make_unique<AddBuffEvent>();
  if (name == "AttackCircleEvent") return std::make_unique<AttackCircleEvent>();
  return nullptr;
}

// The one record whose own keys follow its base's.
void LocalSkillDisplayConfig::WriteKeys(JsonWriter& w) const {
  WriteRegisteredKeys(w, *this, TypeOf<SkillDisplayConfig>());
  WriteRegisteredPart(w, *this, TypeOf<LocalSkillDisplayConfig>());
}

void LocalSkillDisplayConfig::ReadKeys(JsonFields& f) {
  SkillDisplayConfig::ReadKeys(f);
  SelectTargetType = f.Enum("SelectTargetType", TargetType::Enemy);
}

LocalSkillSystemSetting* LocalSkillSystemSetting::Create() {
  auto setting = std::make_unique<LocalSkillSystemSetting>();
  LocalSkillSystemSetting* raw = setting.get();
  // Destroys any setting registered before, so a pointer from an earlier Create dangles.
  Instance = std::move(setting);
  return raw;
}

std::unique_ptr<LocalSkillDisplayConfig> ReadSkillDisplay(std::string_view text, std::string_view source) {
  if (text.size() > kMaxSkillDisplayBytes) throw SkillFormatError("", SkillDisplayTooLarge(text.size()));
  // The parsed document is a temporary that lives until the whole return expression ends, so the
  // root view stays valid during the read.
  return ReadSkillDisplay(JsonDocument::Parse(text, source).Root());
}

std::unique_ptr<LocalSkillDisplayConfig> ReadSkillDisplay(JsonView root) {
  auto display = std::make_unique<LocalSkillDisplayConfig>();
  if (!root.IsObject())
    throw SkillFormatError("", std::string("a skill display must be a JSON object, found ") +
                                   JsonTypeName(root.Type()));
  display->Deserialize(root);
  return display;
}

std::string SkillDisplayTooLarge(uint64_t bytes) {
  // The shift turns bytes into MiB: 33554432 >> 20 is 32.
  return std::to_string(bytes) + " bytes; a skill display holds at most " + std::to_string(kMaxSkillDisplayBytes) +
         " (" + std::to_string(kMaxSkillDisplayBytes >> 20) + " MiB)";
}

std::string WriteSkillDisplay(const SkillDisplayConfig& display, int indent) { return display.ToJsonText(indent); }

}  // namespace corvid::Skill
