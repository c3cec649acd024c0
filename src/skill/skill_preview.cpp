/*
 * Plays a skill display without a window and records what it does. PlaySkillPreview builds a small
 * scene, installs a Recorder as the current observer and lets RecordFrames step the skill system.
 * Callbacks and a sampling of positions after each step then fill one recording and, on request,
 * the trace text. RecordFrames sets the recorder's frame and time before a step, so everything
 * reported during that step carries the same stamp. The managers are cleared while the recorder is
 * still installed, and only then does the recording go to the functions that draw it. Global state
 * borrowed for the run is put back by SceneGuard.
 */
#include "skill/skill_preview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>

#include "platform/media/audio.h"
#include "platform/core/engine_loop.h"
#include "platform/core/file_util.h"
#include "platform/render/graphics.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "resources/resource_api_adapter.h"
#include "skill/actor_manager.h"
#include "skill/bullet.h"
#include "skill/bullet_manager.h"
#include "skill/entity.h"
#include "skill/skill_display.h"
#include "skill/skill_display_config.h"
#include "skill/skill_manager.h"
#include "skill/skill_module.h"
#include "skill/skill_play_observer.h"
#include "skill/skill_preview_record.h"
#include "skill/skill_scene_data.h"

namespace corvid::Skill {

namespace {

// The %s is a marker that BuiltInPreviewUnit finds by search, not a printf format. The Animator
// states and the AnimatorDatas list the same three names with the same lengths (idle 1, attack 1,
// hit 0.5), so change them together.
constexpr const char* kBuiltInUnit = R"({"name": "%s", "components": [
  {"type": "RectTransform", "fields": {"sizeDelta": [1, 1]}},
  {"type": "BoxCollider", "fields": {"size": [1, 1, 1]}},
  {"type": "CapsuleCollider", "fields": {"radius": 0.5, "height": 0}},
  {"type": "Animator", "fields": {"layers": [{"name": "Base", "defaultState": "idle", "states": [
    {"name": "idle", "length": 1, "loop": true}, {"name": "attack", "length": 1}, {"name": "hit", "length": 0.5}]}]}},
  {"type": "EntityBehaviour", "fields": {"Animators": [""], "Collider": "", "AnimatorDatas": [
    {"animationName": "idle", "duration": 1, "isLoop": true}, {"animationName": "attack", "duration": 1},
    {"animationName": "hit", "duration": 0.5}]}}]})";

// A value that is no number comes back as null, which keeps a trace line valid JSON.
std::string Num(float v) { return PreviewNumber(v); }
std::string Quote(std::string_view text) { return PreviewJsonText(text); }

std::string Pos(Vector3 p) { return PreviewPosition(p); }

// Decides by the extension alone, in any case: "sfx/Hit.WAV" is lowered to ".wav" and counts as
// audio. The unsigned char parameter matters because tolower is undefined for negative values.
bool IsAudioPath(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext == ".wav" || ext == ".ogg" || ext == ".mp3" || ext == ".aif" || ext == ".aiff" || ext == ".flac";
}

// A path from a skill file may only name something inside the content folder.
bool StaysInside(const std::string& path) {
  // Backslashes are refused outright, because the split into parts below need not treat them as
  // separators.
  if (path.empty() || path[0] == '/' || path.find('\\') != std::string::npos) return false;
  // Whole parts are compared, so "fx/a..b.json" passes while "fx/../b.json" does not.
  for (const auto& part : std::filesystem::path(path))
    if (part == "..") return false;
  return true;
}

// Turns the observer's callbacks into the recording and, when tracing, into one JSON line each.
// Live effects and bullets are known by address and numbered from 1 in the order they are made.
// Their entries are erased on disposal, so a later object at the same address gets a number of its
// own.
class Recorder : public SkillPlayObserver {
 public:
  Recorder(const SkillPreviewOptions& options, const LocalSkillDisplayConfig& config) : options_(options) {
    // Events are recognised by address, so the config's event list must not change while the
    // recorder is in use.
    for (size_t i = 0; i < config.Events.size(); ++i) index_[config.Events[i].get()] = int(i);
    // Every event gets a list, even one that does not act, because the timeline reads rec.fired by
    // event index.
    rec.fired.resize(config.Events.size());
    rec.dt = options.dt;
  }

  // The time at the end of the frame being stepped: with a dt of 0.1, everything in the first
  // frame is stamped 0.1.
  float now = 0.0f;
  int frame = 0;  // the frame being stepped (1-based)
  SkillPreviewRecording rec;
  std::string trace;

  // The text in rest is pasted straight after the kind, so it must be empty or begin with a comma.
  void Line(const std::string& kind, const std::string& rest) {
    if (!options_.trace) return;
    trace += "{\"t\":" + Num(now) + ",\"kind\":" + Quote(kind) + rest + "}\n";
  }

  void OnEventFired(const SkillEventBase& e, const SkillUpdateParam& p) override {
    auto it = index_.find(&e);
    const int i = it == index_.end() ? -1 : it->second;
    // An event outside the config's list is still traced, with index -1, but has no row to put a
    // dot on.
    if (i >= 0) rec.fired[size_t(i)].push_back(p.PastTime);
    Line("event", ",\"event\":" + std::to_string(i) + ",\"type\":" + Quote(e.CurationType()) +
                      ",\"name\":" + Quote(e.Name.value_or(std::string())) + ",\"time\":" + Num(p.PastTime) +
                      ",\"owner\":" + Pos(p.Owner ? p.Owner->Position() : Vector3::zero));
  }
  void OnAttackArea(const AttackCircleEvent& e, Vector3 centre, Vector3 dir) override {
    Area(e.areaType, centre, dir, e.radius, e.angle, e.rect, "attack");
  }
  void OnExplosionArea(const AreaCheckCfg& a, Vector3 centre, Vector3 dir) override {
    Area(a.areaType, centre, dir, a.radius, a.angle, a.rect, "explosion");
  }
  void OnHit(const HitCfg&, Actor& target, Vector3 from, Vector3 dir, float passTime) override {
    // Position and name are copied now, so later movement of the target does not shift the hit.
    // The size after this push is the hit's number, which the pictures get again as index + 1.
    rec.hits.push_back({target.Position(), target.ToString(), frame, now});
    Line("hit", ",\"number\":" + std::to_string(rec.hits.size()) + ",\"target\":" + Quote(target.ToString()) +
                    ",\"at\":" + Pos(target.Position()) + ",\"from\":" + Pos(from) + ",\"dir\":" + Pos(dir) +
                    ",\"passTime\":" + Num(passTime));
  }
  void OnKnockBack(Actor& target, Vector3 velocity, float distance) override {
    // The latest hit on that target that has not knocked it back yet.
    const std::string name = target.ToString();
    // Targets are matched by their text. After hits on A, B and A, a first knock-back of A marks
    // the third hit and a second one marks the first. If no hit is left to mark, only the trace
    // shows the knock-back.
    for (auto it = rec.hits.rbegin(); it != rec.hits.rend(); ++it) {
      if (it->target != name || it->knockBack) continue;
      it->knockBack = true, it->velocity = velocity, it->distance = distance;
      break;
    }
    Line("knockback", ",\"target\":" + Quote(target.ToString()) + ",\"at\":" + Pos(target.Position()) +
                          ",\"velocity\":" + Pos(velocity) + ",\"distance\":" + Num(distance));
  }
  void OnEffectMade(FxObject& fx, std::string_view path) override {
    effectNumber_[&fx] = ++effects_;
    Transform* t = fx.GetTransform();
    Line("effect", ",\"action\":\"made\",\"number\":" + std::to_string(effects_) + ",\"path\":" + Quote(path) +
                       ",\"at\":" + Pos(t ? t->Position() : Vector3::zero));
  }
  void OnEffectDisposed(FxObject& fx) override {
    auto it = effectNumber_.find(&fx);
    if (it == effectNumber_.end()) return;
    Transform* t = fx.GetTransform();
    Line("effect", ",\"action\":\"disposed\",\"number\":" + std::to_string(it->second) +
                       ",\"at\":" + Pos(t ? t->Position() : Vector3::zero));
    effectNumber_.erase(it);
  }
  void OnBulletMade(BulletBase& b) override {
    const int n = ++bullets_;
    bulletNumber_[&b] = n;
    // Bullet n must stay at rec.bullets[n - 1], which is how OnBulletDisposed and Sample find its
    // track, so nothing else may add to or reorder that list.
    PreviewBullet& track = rec.bullets.emplace_back();
    track.number = n;
    track.directional = dynamic_cast<DirectionalBullet*>(&b) != nullptr;
    track.made = frame;
    track.keys.push_back({frame, b.Position()});
    Line("bullet", ",\"action\":\"made\",\"number\":" + std::to_string(n) + ",\"type\":" +
                       Quote(track.directional ? "DirectionalBullet" : "FollowTargetBullet") +
                       ",\"at\":" + Pos(b.Position()) + ",\"target\":" +
                       Quote(b.GetTarget() ? b.GetTarget()->ToString() : std::string()));
  }
  void OnBulletDisposed(BulletBase& b) override {
    auto it = bulletNumber_.find(&b);
    if (it == bulletNumber_.end()) return;
    PreviewBullet& track = rec.bullets[size_t(it->second - 1)];
    // Without a transform there is no position to read, and the last key stands. There is one,
    // since OnBulletMade pushed the first.
    if (b.GetTransform()) Key(track.keys, b.Position());
    track.gone = frame;
    Line("bullet", ",\"action\":\"disposed\",\"number\":" + std::to_string(it->second) +
                       ",\"at\":" + Pos(track.keys.back().at) + ",\"passTime\":" + Num(b.PassTime));
    // Sample calls through the pointers in this map, so a disposed bullet has to leave it here.
    bulletNumber_.erase(it);
  }
  // The live bullets' positions after a frame.
  void Sample() {
    for (auto& [bullet, n] : bulletNumber_) Key(rec.bullets[size_t(n - 1)].keys, bullet->Position());
  }
  // A key when the position moved since the last one.
  void Key(std::vector<PreviewKey>& keys, Vector3 p) const {
    // The limit is on the squared distance, so it means 0.0001 units. The comparison is with the
    // last key, not the last frame, so a slow drift adds up until it earns a key. A NaN compares
    // false and adds none after the first.
    if (keys.empty() || (keys.back().at - p).sqrMagnitude() > 1e-8f) {
      // One key a frame at most: a bullet made and moved in frame 5 keeps its position at the end
      // of frame 5. The page's search by frame relies on this.
      if (!keys.empty() && keys.back().frame == frame) keys.back().at = p;
      else keys.push_back({frame, p});
    }
  }

 private:
  // Shared by attacks and explosions, which differ only in the source text. Areas are numbered
  // from 1, and a type outside the four names is traced as "unknown".
  void Area(AreaType type, Vector3 centre, Vector3 dir, float radius, float angle, Vector2 rect, const char* source) {
    static const char* kNames[] = {"target", "circle", "sector", "rect"};
    const int t = int(type);
    rec.areas.push_back({type, centre, dir, radius, angle, rect, int(rec.areas.size()) + 1, frame, source});
    Line("area", std::string(",\"source\":") + Quote(source) + ",\"shape\":" +
                     Quote(t >= 0 && t < 4 ? kNames[t] : "unknown") + ",\"centre\":" + Pos(centre) +
                     ",\"dir\":" + Pos(dir) + ",\"radius\":" + Num(radius) + ",\"angle\":" + Num(angle) +
                     ",\"rect\":[" + Num(rect.x) + "," + Num(rect.y) + "]");
  }

  // A reference, so the options must outlive the recorder.
  const SkillPreviewOptions& options_;
  std::unordered_map<const SkillEventBase*, int> index_;
  std::unordered_map<const FxObject*, int> effectNumber_;
  std::map<const BulletBase*, int> bulletNumber_;
  int effects_ = 0, bullets_ = 0;
};

// Asset paths of the display, looked up once each under the content folder.
class ContentLoader {
 public:
  explicit ContentLoader(std::string dir) : dir_(std::move(dir)) {}
  std::vector<std::string> missing;

  // The cache owns the object and the caller gets a bare pointer, valid as long as this loader
  // lives. A failed load stays in the cache as null, so asking again neither searches the disk nor
  // reports the path twice.
  Object* Load(const std::string& path) {
    if (auto it = cache_.find(path); it != cache_.end()) return it->second.get();
    std::shared_ptr<Object>& slot = cache_[path];
    std::string reason;
    const std::string file = Find(path, reason);
    if (!file.empty()) {
      // A file that cannot be parsed turns into the reason of a missing asset instead of ending
      // the play.
      try {
        if (IsAudioPath(path)) {
          std::optional<std::string> bytes = ReadWholeFile(file);
          if (bytes) slot = std::make_shared<AudioClip>(std::filesystem::path(path).stem().string(), *bytes);
        } else {
          slot = ObjectTemplate::FromFile(file);
        }
      } catch (const std::exception& e) {
        reason = e.what();
      }
      if (!slot && reason.empty()) reason = "cannot read " + file;
    }
    if (!slot) missing.push_back("missing asset: " + path + " (" + reason + ")");
    return slot.get();
  }

 private:
  // The resource path under the folder, or under its Assets/Media.
  std::string Find(const std::string& path, std::string& reason) {
    if (!StaysInside(path)) {
      reason = "outside the content folder";
      return {};
    }
    if (dir_.empty()) {
      reason = "no --content folder";
      return {};
    }
    // The folder itself wins over its Assets/Media when both hold the path. The error code form
    // does not throw, and a directory does not count as found.
    for (const std::string& candidate : {dir_ + "/" + path, dir_ + "/Assets/Media/" + path}) {
      std::error_code ec;
      if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    reason = "not found in " + dir_;
    return {};
  }

  std::string dir_;
  std::map<std::string, std::shared_ptr<Object>> cache_;
};

// Places are worked out around the origin. A negative count becomes 0, so the loop and its
// divisions by n do not run.
std::vector<Vector3> Layout(const SkillPreviewOptions& o) {
  std::vector<Vector3> at;
  const int n = std::max(0, o.enemies);
  const float r = o.spread;
  for (int i = 0; i < n; ++i) {
    switch (o.layout) {
      case SkillPreviewOptions::Layout::Ring: {
        // From straight ahead, counter-clockwise.
        const float a = 6.2831853f * float(i) / float(n);
        // With 8 enemies and a spread of 5, enemy 0 stands at (0, 5) and enemy 2, a quarter turn
        // on, at (-5, 0).
        at.push_back({-std::sin(a) * r, std::cos(a) * r, 0});
        break;
      }
      case SkillPreviewOptions::Layout::Line:
        // Three enemies with a spread of 5 stand at x = -5, 0 and 5. A single one goes to the
        // middle, which also avoids dividing by n - 1 = 0.
        at.push_back({n == 1 ? 0.0f : -r + 2 * r * float(i) / float(n - 1), r, 0});
        break;
      case SkillPreviewOptions::Layout::Grid: {
        // The side is the smallest square that holds everyone: 8 enemies give 3, with a step of 5
        // for a spread of 5. Enemy 7 then stands at (0, 15), in a last row that is not full.
        const int side = int(std::ceil(std::sqrt(float(n))));
        const float step = side > 1 ? 2 * r / float(side - 1) : 0.0f;
        // A square 2R wide whose near row stands R ahead.
        at.push_back({side > 1 ? -r + step * float(i % side) : 0.0f, r + step * float(i / side), 0});
        break;
      }
    }
  }
  return at;
}

// Leaves the skill system's shared state as the preview found it.
struct SceneGuard {
  // The initialisers capture the current values when the guard is made, so it has to be made
  // before any of them is replaced.
  LoadAssetFunc loader = ResourceAPIAdapter::AdapterLoadResFunc;
  std::vector<Actor*>*friends = SkillSceneData::Friends, *enemies = SkillSceneData::Enemys,
                    *all = SkillSceneData::AllActor;
  SkillPlayObserver* observer = SkillPlayObserver::Current;
  ~SceneGuard() {
    SkillSystemHost::TearDown();
    ResourceAPIAdapter::AdapterLoadResFunc = loader;
    SkillSceneData::Friends = friends, SkillSceneData::Enemys = enemies, SkillSceneData::AllActor = all;
    SkillPlayObserver::Current = observer;
  }
};

// Plays `duration` in steps of `dt`, keying where every unit stands after
// each frame (the page plays them back); returns the number of frames.
int RecordFrames(Recorder& recorder, const std::vector<std::shared_ptr<LocalActor>>& held, float duration, float dt,
                 EngineLoop& engine) {
  // The small subtraction keeps rounding from adding a frame: 0.3 / 0.1 in floats is about
  // 3.00000007, which ceil alone would make 4. The cap keeps the conversion to int in range.
  const int frames = int(std::min(std::ceil(double(duration) / dt - 1e-6), 1e7));
  SkillPreviewRecording& rec = recorder.rec;
  // Units are added in the order of held, and sampleUnits relies on the two lists sharing their
  // indices.
  for (auto& a : held) {
    PreviewUnit& unit = rec.units.emplace_back();
    unit.name = a->ToString();
    unit.radius = a->radius;
    unit.owner = a->group == Entity::Group::Friend;
  }
  auto sampleUnits = [&] {
    for (size_t i = 0; i < held.size(); ++i) recorder.Key(rec.units[i].keys, held[i]->Position());
  };
  // Frame is still 0 here, so each unit's first key is where it stood before the play.
  sampleUnits();
  auto* driver = SkillEditorLogicManager::Instance();
  for (int f = 0; f < frames; ++f) {
    recorder.frame = f + 1;
    // Multiplied rather than summed, so rounding does not build up over a long play.
    recorder.now = float(f + 1) * dt;
    driver->SystemUpdate(dt, false, false);
    engine.Step(dt);
    recorder.Sample();
    sampleUnits();
  }
  recorder.now = float(frames) * dt;
  return frames;
}

}  // namespace

std::shared_ptr<ObjectTemplate> BuiltInPreviewUnit(const std::string& name) {
  // Both texts are appended piece by piece: GCC 12 takes a replace in place,
  // or "built-in " + name, for an overlapping copy of 2^63 bytes (a false
  // -Wrestrict).
  const std::string_view unit = kBuiltInUnit;
  const size_t at = unit.find("%s");
  std::string text(unit.substr(0, at));
  // The name goes into the JSON as it is, so it must hold nothing that needs escaping.
  text += name;
  text += unit.substr(at + 2);
  std::string source = "built-in ";
  source += name;
  return ObjectTemplate::FromJson(text, source);
}

namespace {

// The chosen target of every event that previews one (none to clear them).
void SetPreviewTargets(LocalSkillDisplayConfig& config, Actor* target) {
  // The events keep bare pointers to the target, so a second call with null is needed before the
  // actors are destroyed.
  for (auto& e : config.Events) {
    if (auto* fx = dynamic_cast<PlayFxEvent*>(e.get())) fx->PreviewTarget = target;
    if (auto* mv = dynamic_cast<PlayMoveEvent*>(e.get())) mv->PreviewTarget = target;
    if (auto* at = dynamic_cast<AttackCircleEvent*>(e.get())) at->PreviewTarget = target;
    if (auto* bl = dynamic_cast<CreateBulletEvent*>(e.get()); bl && bl->BulletCfg) bl->BulletCfg->PreviewTarget = target;
  }
}

// One enemy from `enemyTemplate` at each place, named enemy1, enemy2, ...
void PlaceEnemies(const ObjectTemplate* enemyTemplate, const std::vector<Vector3>& places,
                  std::vector<std::shared_ptr<LocalActor>>& held, std::vector<Actor*>& enemies) {
  int number = 0;
  for (const Vector3& at : places) {
    auto enemy = LocalActor::CreateFromPrefab(enemyTemplate, Entity::Group::Enemy);
    enemy->SetPosition(at);
    if (enemy->GetSceneObject()) enemy->GetSceneObject()->SetName("enemy" + std::to_string(++number));
    held.push_back(enemy);
    enemies.push_back(enemy.get());
  }
}

// Each missing asset once, then the log's lines; the log's own lines about
// those paths are the same news and are left out.
std::vector<std::string> PreviewMessages(const std::vector<std::string>& missing,
                                         const std::vector<std::pair<LogLevel, std::string>>& logged) {
  std::vector<std::string> messages = missing;
  for (const auto& [level, line] : logged) {
    bool aboutMissing = false;
    for (const std::string& m : missing) {
      const size_t start = std::string("missing asset: ").size();
      // Cuts the path out of the text that ContentLoader::Load wrote, so the two must change
      // together: "missing asset: fx/a.json (not found in art)" gives "fx/a.json".
      const std::string path = m.substr(start, m.find(" (") - start);
      if (line.find(path) != std::string::npos) aboutMissing = true;
    }
    if (!aboutMissing) messages.push_back(std::string(LogLevelName(level)) + ": " + line);
  }
  return messages;
}

}  // namespace

SkillPreviewResult PlaySkillPreview(LocalSkillDisplayConfig& config, const SkillPreviewOptions& options) {
  SkillPreviewResult result;
  InstallSkillModule();
  EngineLoop engine;
  ContentLoader content(options.contentDir);
  // The play's messages, each once: an event that logs every frame costs
  // one line, not one a frame.
  std::vector<std::pair<LogLevel, std::string>> logged;
  // The set tells whether a message is new, while the vector keeps the order of first arrival. The
  // same text at another level counts as another message.
  std::set<std::pair<LogLevel, std::string>, std::less<>> logged_once;
  std::mutex log_mutex;
  const int log_id = Log::Subscribe([&](LogLevel level, std::string_view text) {
    std::lock_guard<std::mutex> lock(log_mutex);
    if (logged_once.emplace(level, std::string(text)).second) logged.emplace_back(level, std::string(text));
  });
  // Declared after the containers and the mutex, so an early exit removes the callback before what
  // it refers to is destroyed.
  struct Unsubscribe {
    int id;
    ~Unsubscribe() { Log::Unsubscribe(id); }
  } unsubscribe{log_id};
  // Declared after content, so the teardown runs while the object behind the loader function still
  // exists.
  SceneGuard guard;
  ResourceAPIAdapter::AdapterLoadResFunc = [&content](const std::string& path) { return content.Load(path); };

  SceneObject* instance = SceneObject::Create("instance");
  SceneObject::Create("Effects")->GetTransform()->SetParent(instance->GetTransform());
  SceneObject::Create("Models")->GetTransform()->SetParent(instance->GetTransform());
  SceneObject* camera = SceneObject::Create("Main Camera");
  camera->SetTag("MainCamera");
  camera->GetTransform()->SetPosition({0, 0, -10});
  SkillSystemHost::BringUp();
  SkillSceneData::SeedRandom(options.seed);

  auto ownerTemplate = options.owner ? options.owner : BuiltInPreviewUnit("owner");
  auto enemyTemplate = options.enemy ? options.enemy : BuiltInPreviewUnit("enemy");
  std::vector<std::shared_ptr<LocalActor>> held;
  std::vector<Actor*> friends, enemies, all;
  auto owner = LocalActor::CreateFromPrefab(ownerTemplate.get(), Entity::Group::Friend);
  if (owner->GetSceneObject()) owner->GetSceneObject()->SetName("owner");
  held.push_back(owner);
  friends.push_back(owner.get());
  PlaceEnemies(enemyTemplate.get(), Layout(options), held, enemies);
  all = friends;
  all.insert(all.end(), enemies.begin(), enemies.end());
  SkillSceneData::Friends = &friends, SkillSceneData::Enemys = &enemies, SkillSceneData::AllActor = &all;

  // The editor's choices: the nearest enemy is the chosen unit, point and
  // preview target of every event.
  Actor* nearest = nullptr;
  // Distance is measured from the origin, and on a tie the earlier enemy stays.
  for (Actor* e : enemies)
    if (!nearest || e->Position().sqrMagnitude() < nearest->Position().sqrMagnitude()) nearest = e;
  config.SelectUnit = nearest;
  if (nearest) config.SelectPosition = nearest->Position();
  SetPreviewTargets(config, nearest);

  Recorder recorder(options, config);
  // Installed before the display is created, so a callback during its creation is recorded too.
  SkillPlayObserver::Current = &recorder;
  auto display = LocalSkillDisplay::Create(owner.get(), &config);
  display->Targets = enemies;

  float duration = options.duration.value_or(config.SkillPreviewTime);
  // A negative or non-finite duration plays no frames; it could not be turned into a frame count.
  if (!std::isfinite(duration) || duration < 0) duration = 0;
  const int frames = RecordFrames(recorder, held, duration, options.dt, engine);
  SkillPreviewRecording& rec = recorder.rec;
  // What is still alive at the end is disposed by the teardown; the trace
  // says so with the end time.
  SkillManager::Instance()->Clear();
  // The recorder's frame is still that of the last step, so a bullet disposed here is marked gone
  // at the final frame and stays visible there on the page.
  BulletManager::Instance()->Clear();
  FxObjectManager::Instance()->Clear();
  SkillPlayObserver::Current = guard.observer;
  rec.frames = frames;
  rec.duration = recorder.now;

  result.hits = int(rec.hits.size());
  result.frames = frames;
  result.duration = recorder.now;
  if (options.trace) {
    recorder.Line("end", ",\"frames\":" + std::to_string(frames) + ",\"hits\":" + std::to_string(rec.hits.size()) +
                             ",\"seed\":" + std::to_string(options.seed));
    result.trace = std::move(recorder.trace);
  }
  if (options.svg) result.svg = SkillPreviewSvg(config, rec);
  if (options.html) result.html = SkillPreviewPage(config, rec, options.title);
  for (std::string& w : SkillPreviewWarnings(config, rec)) result.warnings.push_back(std::move(w));
  // The actors go away when this function returns, so the caller's config must not keep pointers
  // to them.
  config.SelectUnit = nullptr;
  SetPreviewTargets(config, nullptr);
  // Ends the callback before the messages are read without the lock. The id becomes -1 so that the
  // destructor does not unsubscribe the same one again.
  Log::Unsubscribe(std::exchange(unsubscribe.id, -1));
  result.messages = PreviewMessages(content.missing, logged);
  return result;
}

}  // namespace corvid::Skill
