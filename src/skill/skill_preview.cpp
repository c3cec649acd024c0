#include "skill/skill_preview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <unordered_map>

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
#include "skill/skill_scene_data.h"

namespace corvid::Skill {

namespace {

constexpr const char* kBuiltInUnit = R"({"name": "%s", "components": [
  {"type": "RectTransform", "fields": {"sizeDelta": [1, 1]}},
  {"type": "BoxCollider", "fields": {"size": [1, 1, 1]}},
  {"type": "CapsuleCollider", "fields": {"radius": 0.5, "height": 0}},
  {"type": "Animator", "fields": {"layers": [{"name": "Base", "defaultState": "idle", "states": [
    {"name": "idle", "length": 1, "loop": true}, {"name": "attack", "length": 1}, {"name": "hit", "length": 0.5}]}]}},
  {"type": "EntityBehaviour", "fields": {"Animators": [""], "Collider": "", "AnimatorDatas": [
    {"animationName": "idle", "duration": 1, "isLoop": true}, {"animationName": "attack", "duration": 1},
    {"animationName": "hit", "duration": 0.5}]}}]})";

std::string Num(float v) {
  if (!std::isfinite(v)) return "null";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f", double(v));
  std::string s = buffer;
  if (s == "-0.000") s = "0.000";
  return s;
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      out += buffer;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

std::string Xml(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Pos(Vector3 p) {
  // Appended piece by piece: GCC 12 takes "[" + a temporary string for an
  // overlapping copy of 2^63 bytes (a false -Wrestrict).
  std::string out = "[";
  out += Num(p.x);
  out += ',';
  out += Num(p.y);
  out += ']';
  return out;
}

bool IsAudioPath(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext == ".wav" || ext == ".ogg" || ext == ".mp3" || ext == ".aif" || ext == ".aiff" || ext == ".flac";
}

// A path from a skill file may only name something inside the content folder.
bool StaysInside(const std::string& path) {
  if (path.empty() || path[0] == '/' || path.find('\\') != std::string::npos) return false;
  for (const auto& part : std::filesystem::path(path))
    if (part == "..") return false;
  return true;
}

// What the picture needs of one drawn area.
struct DrawnArea {
  AreaType type;
  Vector3 centre, dir;
  float radius, angle;
  Vector2 rect;
  int number;  // 1-based, in firing order
};

struct HitMark {
  Vector3 at;
  std::string target;
};

struct Track {
  std::vector<Vector3> points;
  bool directional = false;
};

class Recorder : public SkillPlayObserver {
 public:
  Recorder(const SkillPreviewOptions& options, const LocalSkillDisplayConfig& config) : options_(options) {
    for (size_t i = 0; i < config.Events.size(); ++i) index_[config.Events[i].get()] = int(i);
    fired.resize(config.Events.size());
  }

  float now = 0.0f;
  std::vector<std::vector<float>> fired;  // per event, the times it acted
  std::vector<DrawnArea> areas;
  std::vector<HitMark> hits;
  std::map<int, Track> tracks;  // by bullet number
  std::string trace;

  void Line(const std::string& kind, const std::string& rest) {
    if (!options_.trace) return;
    trace += "{\"t\":" + Num(now) + ",\"kind\":" + Quote(kind) + rest + "}\n";
  }

  void OnEventFired(const SkillEventBase& e, const SkillUpdateParam& p) override {
    auto it = index_.find(&e);
    const int i = it == index_.end() ? -1 : it->second;
    if (i >= 0) fired[size_t(i)].push_back(p.PastTime);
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
    hits.push_back({target.Position(), target.ToString()});
    Line("hit", ",\"number\":" + std::to_string(hits.size()) + ",\"target\":" + Quote(target.ToString()) +
                    ",\"at\":" + Pos(target.Position()) + ",\"from\":" + Pos(from) + ",\"dir\":" + Pos(dir) +
                    ",\"passTime\":" + Num(passTime));
  }
  void OnKnockBack(Actor& target, Vector3 velocity, float distance) override {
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
    Track& track = tracks[n];
    track.directional = dynamic_cast<DirectionalBullet*>(&b) != nullptr;
    track.points.push_back(b.Position());
    Line("bullet", ",\"action\":\"made\",\"number\":" + std::to_string(n) + ",\"type\":" +
                       Quote(track.directional ? "DirectionalBullet" : "FollowTargetBullet") +
                       ",\"at\":" + Pos(b.Position()) + ",\"target\":" +
                       Quote(b.GetTarget() ? b.GetTarget()->ToString() : std::string()));
  }
  void OnBulletDisposed(BulletBase& b) override {
    auto it = bulletNumber_.find(&b);
    if (it == bulletNumber_.end()) return;
    Track& track = tracks[it->second];
    if (b.GetTransform()) track.points.push_back(b.Position());
    Line("bullet", ",\"action\":\"disposed\",\"number\":" + std::to_string(it->second) +
                       ",\"at\":" + Pos(track.points.back()) + ",\"passTime\":" + Num(b.PassTime));
    bulletNumber_.erase(it);
  }
  // The live bullets' positions after a frame.
  void Sample() {
    for (auto& [bullet, n] : bulletNumber_) {
      Track& track = tracks[n];
      const Vector3 p = bullet->Position();
      if (track.points.empty() || (track.points.back() - p).sqrMagnitude() > 1e-8f) track.points.push_back(p);
    }
  }

 private:
  void Area(AreaType type, Vector3 centre, Vector3 dir, float radius, float angle, Vector2 rect, const char* source) {
    static const char* kNames[] = {"target", "circle", "sector", "rect"};
    const int t = int(type);
    areas.push_back({type, centre, dir, radius, angle, rect, int(areas.size()) + 1});
    Line("area", std::string(",\"source\":") + Quote(source) + ",\"shape\":" +
                     Quote(t >= 0 && t < 4 ? kNames[t] : "unknown") + ",\"centre\":" + Pos(centre) +
                     ",\"dir\":" + Pos(dir) + ",\"radius\":" + Num(radius) + ",\"angle\":" + Num(angle) +
                     ",\"rect\":[" + Num(rect.x) + "," + Num(rect.y) + "]");
  }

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

  Object* Load(const std::string& path) {
    if (auto it = cache_.find(path); it != cache_.end()) return it->second.get();
    std::shared_ptr<Object>& slot = cache_[path];
    std::string reason;
    const std::string file = Find(path, reason);
    if (!file.empty()) {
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

std::vector<Vector3> Layout(const SkillPreviewOptions& o) {
  std::vector<Vector3> at;
  const int n = std::max(0, o.enemies);
  const float r = o.spread;
  for (int i = 0; i < n; ++i) {
    switch (o.layout) {
      case SkillPreviewOptions::Layout::Ring: {
        // From straight ahead, counter-clockwise.
        const float a = 6.2831853f * float(i) / float(n);
        at.push_back({-std::sin(a) * r, std::cos(a) * r, 0});
        break;
      }
      case SkillPreviewOptions::Layout::Line:
        at.push_back({n == 1 ? 0.0f : -r + 2 * r * float(i) / float(n - 1), r, 0});
        break;
      case SkillPreviewOptions::Layout::Grid: {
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

struct Picture {
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  void Add(Vector3 p, float pad = 0) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    minX = std::min(minX, p.x - pad), maxX = std::max(maxX, p.x + pad);
    minY = std::min(minY, p.y - pad), maxY = std::max(maxY, p.y + pad);
  }
};

std::string Svg(const LocalSkillDisplayConfig& config, const Recorder& rec, const std::vector<LocalActor*>& actors,
                const std::vector<std::vector<Vector3>>& paths, float duration) {
  Picture box;
  for (size_t i = 0; i < actors.size(); ++i) {
    for (const Vector3& p : paths[i]) box.Add(p, actors[i]->radius + 0.5f);
  }
  for (const DrawnArea& a : rec.areas) {
    const float reach = a.type == AreaType::Rect ? std::max(a.rect.x, a.rect.y) : a.radius;
    if (std::isfinite(reach) && reach < 1000) box.Add(a.centre, reach);
  }
  for (const auto& [n, track] : rec.tracks)
    for (const Vector3& p : track.points) box.Add(p, 0.5f);
  box.minX -= 1, box.minY -= 1, box.maxX += 1, box.maxY += 1;
  const float w = box.maxX - box.minX, h = box.maxY - box.minY;
  const float scale = std::clamp(720.0f / std::max(w, h), 4.0f, 80.0f);
  const float margin = 20;
  const float mapW = w * scale, mapH = h * scale;
  auto X = [&](float x) { return Num((x - box.minX) * scale + margin); };
  auto Y = [&](float y) { return Num((box.maxY - y) * scale + margin + 24); };
  auto XY = [&](Vector3 p) { return X(p.x) + "," + Y(p.y); };
  const size_t rows = config.Events.size();
  const float axisTop = mapH + margin * 2 + 24;
  const float rowH = 18;
  const float totalW = std::max(mapW + margin * 2, 480.0f);
  const float totalH = axisTop + 30 + rowH * float(rows) + margin;

  std::string s;
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(totalW) + "\" height=\"" + Num(totalH) +
       "\" viewBox=\"0 0 " + Num(totalW) + " " + Num(totalH) + "\" font-family=\"sans-serif\" font-size=\"11\">\n";
  s += "<defs><marker id=\"arrow\" viewBox=\"0 0 10 10\" refX=\"9\" refY=\"5\" markerWidth=\"6\" markerHeight=\"6\" "
       "orient=\"auto-start-reverse\"><path d=\"M0,0 L10,5 L0,10 z\" fill=\"#1f5fbf\"/></marker></defs>\n";
  s += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  s += "<text x=\"" + Num(margin) + "\" y=\"16\" font-size=\"13\">" +
       Xml("skill preview: " + std::to_string(rec.hits.size()) + " hits in " + Num(duration) + " s (x-y playfield, " +
           Num(1.0f) + " unit = " + Num(scale) + " px)") +
       "</text>\n";
  // Unit grid lines and the axes through the origin.
  s += "<g stroke=\"#eeeeee\" stroke-width=\"1\">\n";
  const float gridStep = w > 60 ? 10.0f : w > 20 ? 5.0f : 1.0f;
  for (float x = std::ceil(box.minX / gridStep) * gridStep; x <= box.maxX; x += gridStep)
    s += "<line x1=\"" + X(x) + "\" y1=\"" + Y(box.minY) + "\" x2=\"" + X(x) + "\" y2=\"" + Y(box.maxY) + "\"/>\n";
  for (float y = std::ceil(box.minY / gridStep) * gridStep; y <= box.maxY; y += gridStep)
    s += "<line x1=\"" + X(box.minX) + "\" y1=\"" + Y(y) + "\" x2=\"" + X(box.maxX) + "\" y2=\"" + Y(y) + "\"/>\n";
  s += "</g>\n";
  s += "<g stroke=\"#bbbbbb\" stroke-width=\"1\"><line x1=\"" + X(box.minX) + "\" y1=\"" + Y(0) + "\" x2=\"" +
       X(box.maxX) + "\" y2=\"" + Y(0) + "\"/><line x1=\"" + X(0) + "\" y1=\"" + Y(box.minY) + "\" x2=\"" + X(0) +
       "\" y2=\"" + Y(box.maxY) + "\"/></g>\n";

  // Attack areas as their tests see them.
  s += "<g id=\"areas\" fill=\"#e8503a\" fill-opacity=\"0.15\" stroke=\"#e8503a\" stroke-width=\"1.5\">\n";
  for (const DrawnArea& a : rec.areas) {
    const std::string title = "<title>area " + std::to_string(a.number) + "</title>";
    switch (a.type) {
      case AreaType::Circle:
        s += "<circle cx=\"" + X(a.centre.x) + "\" cy=\"" + Y(a.centre.y) + "\" r=\"" + Num(a.radius * scale) + "\">" +
             title + "</circle>\n";
        break;
      case AreaType::Sector: {
        const float half = a.angle * 0.5f * 0.017453292f;
        const Vector3 from = Quaternion::AngleAxis(-a.angle * 0.5f, Vector3(0, 0, 1)) * a.dir;
        std::string d = "M" + XY(a.centre);
        for (const Vector3& p : Graphics::ArcPoints(a.centre, a.radius, Vector3(0, 0, 1), 2 * half, from, 32))
          d += " L" + XY(p);
        s += "<path class=\"sector\" d=\"" + d + " Z\">" + title + "</path>\n";
        break;
      }
      case AreaType::Rect: {
        const Vector3 right(a.dir.y, -a.dir.x, 0);
        const Vector3 c = a.centre, side = right * (a.rect.x / 2), ahead = a.dir * a.rect.y;
        s += "<polygon class=\"rect\" points=\"" + XY(c - side) + " " + XY(c + side) + " " + XY(c + side + ahead) +
             " " + XY(c - side + ahead) + "\">" + title + "</polygon>\n";
        break;
      }
      default:
        s += "<circle cx=\"" + X(a.centre.x) + "\" cy=\"" + Y(a.centre.y) + "\" r=\"6\">" + title + "</circle>\n";
    }
  }
  s += "</g>\n";

  // Units: where each stood first (outline), its path, where it ended.
  s += "<g id=\"units\">\n";
  for (size_t i = 0; i < actors.size(); ++i) {
    const bool owner = actors[i]->group == Entity::Group::Friend;
    const char* colour = owner ? "#2e9d4a" : "#6a6a6a";
    const std::vector<Vector3>& path = paths[i];
    const float r = std::max(actors[i]->radius, 0.1f) * scale;
    const std::string name = Xml(actors[i]->ToString());
    if (path.size() > 1) {
      s += std::string("<polyline class=\"path\" fill=\"none\" stroke=\"") + (owner ? "#2e9d4a" : "#f08c1a") +
           "\" stroke-width=\"2\" stroke-dasharray=\"4 2\" points=\"";
      for (const Vector3& p : path) s += XY(p) + " ";
      s += "\"/>\n";
      s += "<circle cx=\"" + X(path.front().x) + "\" cy=\"" + Y(path.front().y) + "\" r=\"" + Num(r) +
           "\" fill=\"none\" stroke=\"" + colour + "\" stroke-dasharray=\"2 2\"/>\n";
    }
    const Vector3 end = path.empty() ? Vector3::zero : path.back();
    s += "<circle class=\"" + std::string(owner ? "owner" : "enemy") + "\" cx=\"" + X(end.x) + "\" cy=\"" + Y(end.y) +
         "\" r=\"" + Num(r) + "\" fill=\"" + colour + "\" fill-opacity=\"0.35\" stroke=\"" + colour +
         "\"><title>" + name + "</title></circle>\n";
    s += "<text x=\"" + Num((end.x - box.minX) * scale + margin + r + 2) + "\" y=\"" + Y(end.y) + "\" fill=\"" +
         colour + "\">" + name + "</text>\n";
  }
  s += "</g>\n";

  // Bullet paths.
  s += "<g id=\"bullets\" fill=\"none\" stroke=\"#1f5fbf\" stroke-width=\"2\">\n";
  for (const auto& [n, track] : rec.tracks) {
    if (track.points.empty()) continue;
    s += "<polyline class=\"bullet\" marker-end=\"url(#arrow)\" points=\"";
    for (const Vector3& p : track.points) s += XY(p) + " ";
    s += "\"><title>bullet " + std::to_string(n) + "</title></polyline>\n";
  }
  s += "</g>\n";

  // Hits, numbered in order.
  s += "<g id=\"hits\" font-weight=\"bold\" text-anchor=\"middle\">\n";
  for (size_t i = 0; i < rec.hits.size(); ++i) {
    const HitMark& hit = rec.hits[i];
    // Several hits on one unit fan out around it so every number shows.
    const float turn = float(i % 6) * 1.0471976f;
    const float cx = (hit.at.x - box.minX) * scale + margin + 9 * std::sin(turn);
    const float cy = (box.maxY - hit.at.y) * scale + margin + 24 - 9 * std::cos(turn);
    s += "<circle class=\"hit\" cx=\"" + Num(cx) + "\" cy=\"" + Num(cy) +
         "\" r=\"7\" fill=\"#d62728\"><title>hit " + std::to_string(i + 1) + ": " + Xml(hit.target) +
         "</title></circle><text x=\"" + Num(cx) + "\" y=\"" + Num(cy + 3.5f) + "\" fill=\"white\" font-size=\"9\">" +
         std::to_string(i + 1) + "</text>\n";
  }
  s += "</g>\n";

  // The time axis: each event's span, and a dot where it acted.
  const float span = std::max(duration, 0.001f);
  const float labelW = 190, axisW = totalW - labelW - margin * 2;
  auto T = [&](float t) { return Num(labelW + margin + std::clamp(t / span, 0.0f, 1.0f) * axisW); };
  s += "<g id=\"timeline\">\n";
  s += "<line x1=\"" + T(0) + "\" y1=\"" + Num(axisTop) + "\" x2=\"" + T(span) + "\" y2=\"" + Num(axisTop) +
       "\" stroke=\"black\"/>\n";
  const float tick = span > 10 ? 2.0f : span > 4 ? 1.0f : span > 1 ? 0.5f : 0.1f;
  for (float t = 0; t <= span + 1e-4f; t += tick)
    s += "<line x1=\"" + T(t) + "\" y1=\"" + Num(axisTop) + "\" x2=\"" + T(t) + "\" y2=\"" + Num(axisTop + 4) +
         "\" stroke=\"black\"/><text x=\"" + T(t) + "\" y=\"" + Num(axisTop + 15) + "\" text-anchor=\"middle\">" +
         Num(t) + "</text>\n";
  for (size_t i = 0; i < rows; ++i) {
    const SkillEventBase* e = config.Events[i].get();
    if (!e) continue;
    const float y = axisTop + 24 + rowH * float(i);
    const std::string label = std::to_string(i) + " " + std::string(e->CurationType()) +
                              (e->Name && !e->Name->empty() ? " " + *e->Name : std::string());
    s += "<text x=\"" + Num(margin) + "\" y=\"" + Num(y + 11) + "\">" + Xml(label) + "</text>\n";
    const Color c = e->NodeColor();
    char colour[16];
    std::snprintf(colour, sizeof colour, "#%02x%02x%02x", int(std::clamp(c.r, 0.0f, 1.0f) * 255),
                  int(std::clamp(c.g, 0.0f, 1.0f) * 255), int(std::clamp(c.b, 0.0f, 1.0f) * 255));
    const float t0 = std::isfinite(e->Time()) ? e->Time() : 0, t1 = std::isfinite(e->EndTime()) ? e->EndTime() : t0;
    const float x0 = std::stof(T(t0)), x1 = std::max(std::stof(T(t1)), x0 + 2);
    s += "<rect class=\"span\" x=\"" + Num(x0) + "\" y=\"" + Num(y + 2) + "\" width=\"" + Num(x1 - x0) +
         "\" height=\"" + Num(rowH - 6) + "\" fill=\"" + colour + "\" fill-opacity=\"0.6\"/>\n";
    for (float t : rec.fired[i])
      s += "<circle cx=\"" + T(t) + "\" cy=\"" + Num(y + rowH / 2 - 1) + "\" r=\"3\" fill=\"black\"/>\n";
  }
  s += "</g>\n</svg>\n";
  return s;
}

// Leaves the skill system's shared state as the preview found it.
struct SceneGuard {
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

}  // namespace

std::shared_ptr<ObjectTemplate> BuiltInPreviewUnit(const std::string& name) {
  // Both texts are appended piece by piece: GCC 12 takes a replace in place,
  // or "built-in " + name, for an overlapping copy of 2^63 bytes (a false
  // -Wrestrict).
  const std::string_view unit = kBuiltInUnit;
  const size_t at = unit.find("%s");
  std::string text(unit.substr(0, at));
  text += name;
  text += unit.substr(at + 2);
  std::string source = "built-in ";
  source += name;
  return ObjectTemplate::FromJson(text, source);
}

SkillPreviewResult PlaySkillPreview(LocalSkillDisplayConfig& config, const SkillPreviewOptions& options) {
  SkillPreviewResult result;
  InstallSkillModule();
  EngineLoop engine;
  ContentLoader content(options.contentDir);
  LogCapture log;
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
  int number = 0;
  for (const Vector3& at : Layout(options)) {
    auto enemy = LocalActor::CreateFromPrefab(enemyTemplate.get(), Entity::Group::Enemy);
    enemy->SetPosition(at);
    if (enemy->GetSceneObject()) enemy->GetSceneObject()->SetName("enemy" + std::to_string(++number));
    held.push_back(enemy);
    enemies.push_back(enemy.get());
  }
  all = friends;
  all.insert(all.end(), enemies.begin(), enemies.end());
  SkillSceneData::Friends = &friends, SkillSceneData::Enemys = &enemies, SkillSceneData::AllActor = &all;

  // The editor's choices: the nearest enemy is the chosen unit, point and
  // preview target of every event.
  Actor* nearest = nullptr;
  for (Actor* e : enemies)
    if (!nearest || e->Position().sqrMagnitude() < nearest->Position().sqrMagnitude()) nearest = e;
  config.SelectUnit = nearest;
  if (nearest) config.SelectPosition = nearest->Position();
  for (auto& e : config.Events) {
    if (auto* fx = dynamic_cast<PlayFxEvent*>(e.get())) fx->PreviewTarget = nearest;
    if (auto* mv = dynamic_cast<PlayMoveEvent*>(e.get())) mv->PreviewTarget = nearest;
    if (auto* at = dynamic_cast<AttackCircleEvent*>(e.get())) at->PreviewTarget = nearest;
    if (auto* bl = dynamic_cast<CreateBulletEvent*>(e.get()); bl && bl->BulletCfg) bl->BulletCfg->PreviewTarget = nearest;
  }

  Recorder rec(options, config);
  SkillPlayObserver::Current = &rec;
  auto display = LocalSkillDisplay::Create(owner.get(), &config);
  display->Targets = enemies;

  float duration = options.duration.value_or(config.SkillPreviewTime);
  if (!std::isfinite(duration) || duration < 0) duration = 0;
  const float dt = options.dt;
  const int frames = int(std::min(std::ceil(double(duration) / dt - 1e-6), 1e7));
  std::vector<LocalActor*> actors;
  for (auto& a : held) actors.push_back(a.get());
  std::vector<std::vector<Vector3>> paths(actors.size());
  auto samplePaths = [&] {
    for (size_t i = 0; i < actors.size(); ++i) {
      const Vector3 p = actors[i]->Position();
      if (paths[i].empty() || (paths[i].back() - p).sqrMagnitude() > 1e-8f) paths[i].push_back(p);
    }
  };
  samplePaths();
  auto* driver = SkillEditorLogicManager::Instance();
  for (int f = 0; f < frames; ++f) {
    rec.now = float(f + 1) * dt;
    driver->SystemUpdate(dt, false, false);
    engine.Step(dt);
    rec.Sample();
    samplePaths();
  }
  rec.now = float(frames) * dt;
  // What is still alive at the end is disposed by the teardown; the trace
  // says so with the end time.
  SkillManager::Instance()->Clear();
  BulletManager::Instance()->Clear();
  FxObjectManager::Instance()->Clear();
  SkillPlayObserver::Current = guard.observer;

  result.hits = int(rec.hits.size());
  result.frames = frames;
  result.duration = rec.now;
  if (options.trace) {
    rec.Line("end", ",\"frames\":" + std::to_string(frames) + ",\"hits\":" + std::to_string(rec.hits.size()) +
                        ",\"seed\":" + std::to_string(options.seed));
    result.trace = std::move(rec.trace);
  }
  if (options.svg) result.svg = Svg(config, rec, actors, paths, rec.now);
  config.SelectUnit = nullptr;
  for (auto& e : config.Events) {
    if (auto* fx = dynamic_cast<PlayFxEvent*>(e.get())) fx->PreviewTarget = nullptr;
    if (auto* mv = dynamic_cast<PlayMoveEvent*>(e.get())) mv->PreviewTarget = nullptr;
    if (auto* at = dynamic_cast<AttackCircleEvent*>(e.get())) at->PreviewTarget = nullptr;
    if (auto* bl = dynamic_cast<CreateBulletEvent*>(e.get()); bl && bl->BulletCfg) bl->BulletCfg->PreviewTarget = nullptr;
  }

  // Each missing asset once; the log's own lines about those paths are the same news.
  result.messages = content.missing;
  std::set<std::string> seen;
  for (const auto& line : log.Lines()) {
    bool aboutMissing = false;
    for (const std::string& m : content.missing) {
      const size_t start = std::string("missing asset: ").size();
      const std::string path = m.substr(start, m.find(" (") - start);
      if (line.text.find(path) != std::string::npos) aboutMissing = true;
    }
    const std::string text = std::string(LogLevelName(line.level)) + ": " + line.text;
    if (!aboutMissing && seen.insert(text).second) result.messages.push_back(text);
  }
  return result;
}

}  // namespace corvid::Skill
