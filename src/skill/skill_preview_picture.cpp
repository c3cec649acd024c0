// The pictures of a preview play: one SVG of the whole play, and a page that
// plays it frame by frame. Both draw the playfield at the same scale from the
// same recording, and both explain every mark in a legend. A value that is no
// number is drawn as nothing (the page's data holds null for it).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/data/markup.h"
#include "platform/math/quaternion.h"
#include "platform/render/graphics.h"
#include "skill/skill_display_config.h"
#include "skill/skill_preview_record.h"

namespace corvid::Skill {

// Writes three decimals, so 1/60 becomes "0.017"; PageData therefore formats dt on its own.
std::string PreviewNumber(float v) {
  // Null suits JSON but is no SVG coordinate, so the drawing functions test their values before
  // they write them.
  if (!std::isfinite(v)) return "null";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f", double(v));
  std::string s = buffer;
  // A tiny negative such as -0.0004 rounds to "-0.000"; dropping the sign gives equal positions
  // equal text.
  if (s == "-0.000") s = "0.000";
  return s;
}

// Returns the text with its quotes, ready to paste into JSON. The loop reads unsigned bytes so
// that those of 0x80 and above, as in UTF-8 names, do not look like control characters and pass
// through unchanged.
std::string PreviewJsonText(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
      // Also the characters that could end the page's data block early.
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      out += buffer;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

// Keeps x and y only: (1, -2.5, 7) becomes [1.000,-2.500]. A coordinate that is no number becomes
// null in its place, so the pair keeps its length.
std::string PreviewPosition(Vector3 p) {
  // Appended piece by piece: GCC 12 takes "[" + a temporary string for an
  // overlapping copy of 2^63 bytes (a false -Wrestrict).
  std::string out = "[";
  out += PreviewNumber(p.x);
  out += ',';
  out += PreviewNumber(p.y);
  out += ']';
  return out;
}

namespace {

using Num = std::string (*)(float);
const Num N = PreviewNumber;

// Ignores z, since only the x-y plane is drawn.
bool Finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Colours of the marks, shared by the picture, the page and their legend.
constexpr const char* kOwner = "#2e9d4a";
// The script repeats these colours as literals, among them rgba(214, 39, 40) for the canvas dots,
// which is kHit. The legend also repeats the fills of owner and enemy. A colour changed here has
// to be changed there too.
constexpr const char* kEnemy = "#6a6a6a";
constexpr const char* kPath = "#f08c1a";
constexpr const char* kArea = "#e8503a";
constexpr const char* kBullet = "#1f5fbf";
constexpr const char* kHit = "#d62728";
constexpr const char* kKnock = "#9b2fae";

// Each channel is clamped first so that it fits two hex digits, then truncated: 0.5 becomes 127,
// written 7f.
std::string ColourOf(const SkillEventBase& e) {
  const Color c = e.NodeColor();
  char colour[16];
  std::snprintf(colour, sizeof colour, "#%02x%02x%02x", int(std::clamp(c.r, 0.0f, 1.0f) * 255),
                int(std::clamp(c.g, 0.0f, 1.0f) * 255), int(std::clamp(c.b, 0.0f, 1.0f) * 255));
  return colour;
}

// The number is the event's place in config.Events, the same one the trace gives as "event". An
// event without a name gets no trailing space.
std::string RowLabel(size_t i, const SkillEventBase& e) {
  return std::to_string(i) + " " + std::string(e.CurationType()) +
         (e.Name && !e.Name->empty() ? " " + *e.Name : std::string());
}

// Where the playfield and the timeline sit, and how world units map to pixels.
struct Canvas {
  // The box starts as the single point (0, 0) and Add only widens it, so the origin is inside
  // whatever the recording holds. The axes in SvgGrid count on that.
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  // Scale is in pixels per world unit, the other two in pixels; top is the strip above the
  // playfield that holds the picture's title.
  float scale = 1, margin = 20, top = 24;
  float mapW = 0, mapH = 0, totalW = 0;
  // The script lays out its own timeline with the same row height of 18, label width of 190 and
  // margins of 20, written there as literals. Keep both sides in step.
  float axisTop = 0, rowH = 18, labelW = 190, span = 1;
  size_t rows = 0;

  // One position or radius that is no number would spoil the whole box, so such a point is left
  // out of it.
  void Add(Vector3 p, float pad = 0) {
    if (!Finite(p) || !std::isfinite(pad)) return;
    minX = std::min(minX, p.x - pad), maxX = std::max(maxX, p.x + pad);
    minY = std::min(minY, p.y - pad), maxY = std::max(maxY, p.y + pad);
  }
  float Px(float x) const { return (x - minX) * scale + margin; }
  // World y grows upwards and picture y downwards, hence the subtraction from maxY. With a box
  // from -10 to 10 and a scale of 36, y = 10 lands at 44 (margin 20 plus top 24) and y = 0 at 404.
  float Py(float y) const { return (maxY - y) * scale + margin + top; }
  std::string X(float x) const { return N(Px(x)); }
  std::string Y(float y) const { return N(Py(y)); }
  std::string XY(Vector3 p) const { return X(p.x) + "," + Y(p.y); }
  float AxisW() const { return totalW - labelW - margin * 2; }
  // Times outside the play are pinned to the ends of the axis. With a width of 760 the axis is 530
  // px long, so 0.5 s of a 2 s span lands at 190 + 20 + 132.5 = 342.5.
  float Tx(float t) const { return labelW + margin + std::clamp(t / span, 0.0f, 1.0f) * AxisW(); }
  std::string T(float t) const { return N(Tx(t)); }
  // The timeline: a row per event and a taller one for the hits, whose
  // labels step down in threes.
  float RowY(size_t i) const { return axisTop + 24 + rowH * float(i); }
  // The hits' row takes 34 px because its ticks are 30 px tall and its labels step down as far as
  // 29 px; 6 px of space follow.
  float TimelineBottom() const { return RowY(rows) + 34 + 6; }
};

// Fits the view to everything that happened, not just to the final positions, so that one scale
// serves the SVG and all frames of the page.
Canvas Frame(const LocalSkillDisplayConfig& config, const SkillPreviewRecording& rec) {
  Canvas c;
  for (const PreviewUnit& u : rec.units)
    for (const PreviewKey& k : u.keys) c.Add(k.at, u.radius + 0.5f);
  for (const PreviewArea& a : rec.areas) {
    // The reach is applied in all directions from the centre whatever way the area faces, so it is
    // an estimate of the room needed, not an exact outline.
    const float reach = a.type == AreaType::Rect ? std::max(a.rect.x, a.rect.y) : a.radius;
    // A huge area is still drawn but does not widen the view; otherwise the units would shrink to
    // specks beside it.
    if (std::isfinite(reach) && reach < 1000) c.Add(a.centre, reach);
  }
  for (const PreviewBullet& b : rec.bullets)
    for (const PreviewKey& k : b.keys) c.Add(k.at, 0.5f);
  // Besides giving a border, this makes the box at least 2 units wide and high, so the division
  // for the scale below cannot be by zero.
  c.minX -= 1, c.minY -= 1, c.maxX += 1, c.maxY += 1;
  const float w = c.maxX - c.minX, h = c.maxY - c.minY;
  // The longer side becomes 720 px when the limits allow it: 20 units give 36 px a unit. A 4 unit
  // field would ask for 180 and gets 80, and a 400 unit field would ask for 1.8 and gets 4, so its
  // map is 1600 px wide.
  c.scale = std::clamp(720.0f / std::max(w, h), 4.0f, 80.0f);
  c.mapW = w * c.scale, c.mapH = h * c.scale;
  // A narrow playfield still leaves enough width for the timeline, whose labels and margins alone
  // take 230 px.
  c.totalW = std::max(c.mapW + c.margin * 2, 560.0f);
  c.axisTop = c.mapH + c.margin * 2 + c.top + 10;
  // A play of no length would otherwise make Tx divide by zero.
  c.span = std::max(rec.duration, 0.001f);
  c.rows = config.Events.size();
  return c;
}

// A sector as the area test sees it: the apex and the arc.
std::string SectorPath(const Canvas& c, const PreviewArea& a) {
  // The angle is in degrees and the arc's sweep in radians. An angle of 90 starts 45 degrees to
  // one side of the direction and sweeps 1.571 radians to 45 degrees on the other side. Both
  // callers check Drawable first, so the values here are finite.
  const float half = a.angle * 0.5f * 0.017453292f;
  const Vector3 from = Quaternion::AngleAxis(-a.angle * 0.5f, Vector3(0, 0, 1)) * a.dir;
  std::string d = "M" + c.XY(a.centre);
  // The arc is written as points that each go through the canvas mapping, so the flipped y axis
  // needs no separate treatment, as the sweep flag of an SVG arc would.
  for (const Vector3& p : Graphics::ArcPoints(a.centre, a.radius, Vector3(0, 0, 1), 2 * half, from, 32))
    d += " L" + c.XY(p);
  return d + " Z";
}

// Arrow heads of bullets and knock-backs. A page defines them once: its other
// pictures refer to them.
std::string Markers() {
  // The reference point sits just behind the tip, so an arrow ends about where its line ends, and
  // orient="auto" turns it along the line. The ids are used by the bullets, the knock-backs, the
  // legend and the script.
  auto marker = [](const char* id, const char* colour) {
    return std::string("<marker id=\"") + id + "\" viewBox=\"0 0 10 10\" refX=\"9\" refY=\"5\" markerWidth=\"6\" " +
           "markerHeight=\"6\" orient=\"auto\"><path d=\"M0,0 L10,5 L0,10 z\" fill=\"" + colour + "\"/></marker>";
  };
  return "<defs>" + marker("arrow", kBullet) + marker("knock", kKnock) + "</defs>\n";
}

// All the numbers are tested whatever the shape, so a circle with a bad angle is left out too. The
// SVG, the page's "ok" flag and the warnings share this test, which keeps what is drawn and what
// is reported in agreement.
bool Drawable(const PreviewArea& a) {
  return Finite(a.centre) && Finite(a.dir) && std::isfinite(a.radius) && std::isfinite(a.angle) &&
         std::isfinite(a.rect.x) && std::isfinite(a.rect.y);
}

// Opens the svg element that SkillPreviewSvg closes. The full height must be known by now, which
// is why the legend is laid out before the header is written.
void SvgHeader(std::string& s, const Canvas& c, float totalH, const SkillPreviewRecording& rec) {
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + N(c.totalW) + "\" height=\"" + N(totalH) +
       "\" viewBox=\"0 0 " + N(c.totalW) + " " + N(totalH) + "\" font-family=\"sans-serif\" font-size=\"11\">\n";
  s += Markers();
  // Later elements paint over earlier ones, so the background has to come before everything
  // visible.
  s += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  s += "<text x=\"" + N(c.margin) + "\" y=\"16\" font-size=\"13\">" +
       EscapeMarkup("skill preview: " + std::to_string(rec.hits.size()) + " hits in " + N(rec.duration) +
                      " s (x-y playfield, 1 unit = " + N(c.scale) + " px)") +
       "</text>\n";
}

// Unit grid lines and the axes through the origin.
void SvgGrid(std::string& s, const Canvas& c) {
  const float w = c.maxX - c.minX;
  s += "<g stroke=\"#eeeeee\" stroke-width=\"1\">\n";
  // The step follows the width so that the lines stay apart: a field 16 units wide gets a line at
  // every unit, one of 30 at every 5 and one of 80 at every 10.
  const float step = w > 60 ? 10.0f : w > 20 ? 5.0f : 1.0f;
  // Rounding up to a multiple of the step keeps the lines on round coordinates: from -7.3 with a
  // step of 5 the first line is at -5, the first multiple inside the box.
  for (float x = std::ceil(c.minX / step) * step; x <= c.maxX; x += step)
    s += "<line x1=\"" + c.X(x) + "\" y1=\"" + c.Y(c.minY) + "\" x2=\"" + c.X(x) + "\" y2=\"" + c.Y(c.maxY) + "\"/>\n";
  for (float y = std::ceil(c.minY / step) * step; y <= c.maxY; y += step)
    s += "<line x1=\"" + c.X(c.minX) + "\" y1=\"" + c.Y(y) + "\" x2=\"" + c.X(c.maxX) + "\" y2=\"" + c.Y(y) + "\"/>\n";
  s += "</g>\n";
  // The axes come after the grid so that they cover the grid lines at 0.
  s += "<g stroke=\"#bbbbbb\" stroke-width=\"1\"><line x1=\"" + c.X(c.minX) + "\" y1=\"" + c.Y(0) + "\" x2=\"" +
       c.X(c.maxX) + "\" y2=\"" + c.Y(0) + "\"/><line x1=\"" + c.X(0) + "\" y1=\"" + c.Y(c.minY) + "\" x2=\"" +
       c.X(0) + "\" y2=\"" + c.Y(c.maxY) + "\"/></g>\n";
}

// Attack areas as their tests see them.
void SvgAreas(std::string& s, const Canvas& c, const SkillPreviewRecording& rec) {
  // The fill is nearly transparent, because the SVG shows the areas of the whole play at once and
  // overlapping ones should remain visible.
  s += std::string("<g id=\"areas\" fill=\"") + kArea + "\" fill-opacity=\"0.15\" stroke=\"" + kArea +
       "\" stroke-width=\"1.5\">\n";
  for (const PreviewArea& a : rec.areas) {
    // SkillPreviewWarnings reports the areas skipped here.
    if (!Drawable(a)) continue;
    const std::string title = "<title>area " + std::to_string(a.number) + " (" + a.source + ")</title>";
    switch (a.type) {
      case AreaType::Circle:
        s += "<circle cx=\"" + c.X(a.centre.x) + "\" cy=\"" + c.Y(a.centre.y) + "\" r=\"" + N(a.radius * c.scale) +
             "\">" + title + "</circle>\n";
        break;
      case AreaType::Sector:
        s += "<path class=\"sector\" d=\"" + SectorPath(c, a) + "\">" + title + "</path>\n";
        break;
      case AreaType::Rect: {
        // The direction turned a quarter clockwise: facing (0, 1) gives a right of (1, 0).
        const Vector3 right(a.dir.y, -a.dir.x, 0);
        // The centre is the middle of the near edge, not of the rectangle. With rect (2, 6),
        // centre (0, 0) and direction (0, 1) the corners are (-1, 0), (1, 0), (1, 6) and (-1, 6).
        // The script works out the same corners for the page.
        const Vector3 o = a.centre, side = right * (a.rect.x / 2), ahead = a.dir * a.rect.y;
        s += "<polygon class=\"rect\" points=\"" + c.XY(o - side) + " " + c.XY(o + side) + " " +
             c.XY(o + side + ahead) + " " + c.XY(o - side + ahead) + "\">" + title + "</polygon>\n";
        break;
      }
      // A target area has no extent to show, so it, like an unknown type, gets a dot of 6 px that
      // does not follow the scale.
      default:
        s += "<circle cx=\"" + c.X(a.centre.x) + "\" cy=\"" + c.Y(a.centre.y) + "\" r=\"6\">" + title + "</circle>\n";
    }
  }
  s += "</g>\n";
}

// Units: where each stood first (outline), its path, where it ended.
void SvgUnits(std::string& s, const Canvas& c, const SkillPreviewRecording& rec) {
  s += "<g id=\"units\">\n";
  for (const PreviewUnit& u : rec.units) {
    const char* colour = u.owner ? kOwner : kEnemy;
    // A radius that is no number counts as 0, and 0.1 units is the least drawn, so each unit keeps
    // a visible circle: 3.6 px at a scale of 36.
    const float r = std::max(std::isfinite(u.radius) ? u.radius : 0.0f, 0.1f) * c.scale;
    const std::string name = EscapeMarkup(u.name);
    // Without a usable final position there is no place for the circle or the name, so the unit is
    // left out with its path.
    if (u.keys.empty() || !Finite(u.keys.back().at)) continue;
    // Keys are added only on movement, so a single key means the unit stayed put; a start outline
    // would only lie under its circle.
    if (u.keys.size() > 1) {
      s += std::string("<polyline class=\"path\" fill=\"none\" stroke=\"") + (u.owner ? kOwner : kPath) +
           "\" stroke-width=\"2\" stroke-dasharray=\"4 2\" points=\"";
      // Bad points are dropped one by one and the line joins their neighbours.
      for (const PreviewKey& k : u.keys)
        if (Finite(k.at)) s += c.XY(k.at) + " ";
      s += "\"/>\n";
      const Vector3 first = u.keys.front().at;
      s += "<circle class=\"start\" cx=\"" + c.X(first.x) + "\" cy=\"" + c.Y(first.y) + "\" r=\"" + N(r) +
           "\" fill=\"none\" stroke=\"" + colour + "\" stroke-dasharray=\"2 2\"/>\n";
    }
    const Vector3 end = u.keys.back().at;
    s += "<circle class=\"" + std::string(u.owner ? "owner" : "enemy") + "\" cx=\"" + c.X(end.x) + "\" cy=\"" +
         c.Y(end.y) + "\" r=\"" + N(r) + "\" fill=\"" + colour + "\" fill-opacity=\"0.35\" stroke=\"" + colour +
         "\"><title>" + name + "</title></circle>\n";
    // The name starts 2 px right of the circle's edge, whatever the radius.
    s += "<text x=\"" + N(c.Px(end.x) + r + 2) + "\" y=\"" + c.Y(end.y) + "\" fill=\"" + colour + "\">" + name +
         "</text>\n";
  }
  s += "</g>\n";
}

void SvgBullets(std::string& s, const Canvas& c, const SkillPreviewRecording& rec) {
  s += std::string("<g id=\"bullets\" fill=\"none\" stroke=\"") + kBullet + "\" stroke-width=\"2\">\n";
  for (const PreviewBullet& b : rec.bullets) {
    if (b.keys.empty()) continue;
    s += "<polyline class=\"bullet\" marker-end=\"url(#arrow)\" points=\"";
    // The keys are in frame order, so the marker at the end of the line points the way the bullet
    // last flew.
    for (const PreviewKey& k : b.keys)
      if (Finite(k.at)) s += c.XY(k.at) + " ";
    s += "\"><title>bullet " + std::to_string(b.number) + "</title></polyline>\n";
  }
  s += "</g>\n";
}

// The direction and distance of a hit's knock-back, from where it was hit.
std::string KnockArrow(const Canvas& c, const PreviewHit& h) {
  // The arrow's length is the recorded distance; the velocity gives only the direction. Velocity
  // (6, 8) has a speed of 10, so with a distance of 5 the arrow ends at the hit plus (3, 4).
  const float speed = h.velocity.magnitude();
  // Written as !(speed > 0) so that it catches a NaN as well as zero, which has no direction. The
  // empty result lets the caller append it without a test.
  if (!h.knockBack || !(speed > 0) || !std::isfinite(speed) || !std::isfinite(h.distance) || !Finite(h.at)) return {};
  const Vector3 end = h.at + h.velocity * (h.distance / speed);
  return "<line class=\"knock\" x1=\"" + c.X(h.at.x) + "\" y1=\"" + c.Y(h.at.y) + "\" x2=\"" + c.X(end.x) +
         "\" y2=\"" + c.Y(end.y) + "\" stroke=\"" + kKnock +
         "\" stroke-width=\"1.5\" stroke-dasharray=\"3 2\" marker-end=\"url(#knock)\"/>\n";
}

// Hits, numbered in order, with their knock-backs.
void SvgHits(std::string& s, const Canvas& c, const SkillPreviewRecording& rec) {
  s += "<g id=\"hits\" font-weight=\"bold\" text-anchor=\"middle\">\n";
  for (size_t i = 0; i < rec.hits.size(); ++i) {
    const PreviewHit& hit = rec.hits[i];
    // The loop index still advances, so the hits that follow keep the numbers they have in the
    // trace.
    if (!Finite(hit.at)) continue;
    s += KnockArrow(c, hit);
    // Several hits on one unit fan out around it so every number shows.
    const float turn = float(i % 6) * 1.0471976f;
    // Six places 60 degrees apart, 9 px from the target's position: hit 1 sits straight above, hit
    // 2 up to the right, and hit 7 is back in the place of hit 1. The place follows the hit's
    // overall index, not a count per unit, and the script uses the same formula.
    const float cx = c.Px(hit.at.x) + 9 * std::sin(turn), cy = c.Py(hit.at.y) - 9 * std::cos(turn);
    s += "<circle class=\"hit\" cx=\"" + N(cx) + "\" cy=\"" + N(cy) + "\" r=\"7\" fill=\"" + kHit + "\"><title>hit " +
         std::to_string(i + 1) + ": " + EscapeMarkup(hit.target) + " at " + N(hit.time) +
         " s</title></circle><text x=\"" + N(cx) + "\" y=\"" + N(cy + 3.5f) + "\" fill=\"white\" font-size=\"9\">" +
         std::to_string(i + 1) + "</text>\n";
  }
  s += "</g>\n";
}

// The time axis in seconds, each event's span with a dot where it acted, and
// a row of the hits with their times.
void SvgTimeline(std::string& s, const Canvas& c, const LocalSkillDisplayConfig& config,
                 const SkillPreviewRecording& rec) {
  s += "<g id=\"timeline\">\n";
  s += "<line x1=\"" + c.T(0) + "\" y1=\"" + N(c.axisTop) + "\" x2=\"" + c.T(c.span) + "\" y2=\"" + N(c.axisTop) +
       "\" stroke=\"black\"/>\n";
  s += "<text x=\"" + N(c.margin) + "\" y=\"" + N(c.axisTop + 4) + "\">time (s)</text>\n";
  // The spacing follows the span: 3 s gets a tick every 0.5 s, seven in all, and 1 s gets one
  // every 0.1 s.
  const float tick = c.span > 10 ? 2.0f : c.span > 4 ? 1.0f : c.span > 1 ? 0.5f : 0.1f;
  // Each tick is multiplied out from its index, and the small allowance keeps the last one when
  // rounding puts it just past the span.
  for (int k = 0; float(k) * tick <= c.span + 1e-4f; ++k) {
    const float t = float(k) * tick;
    s += "<line x1=\"" + c.T(t) + "\" y1=\"" + N(c.axisTop) + "\" x2=\"" + c.T(t) + "\" y2=\"" + N(c.axisTop + 4) +
         "\" stroke=\"black\"/><text x=\"" + c.T(t) + "\" y=\"" + N(c.axisTop + 15) + "\" text-anchor=\"middle\">" +
         N(t) + " s</text>\n";
  }
  for (size_t i = 0; i < c.rows; ++i) {
    const SkillEventBase* e = config.Events[i].get();
    // An empty entry leaves a blank row, so row i still belongs to event i.
    if (!e) continue;
    const float y = c.RowY(i);
    s += "<text x=\"" + N(c.margin) + "\" y=\"" + N(y + 11) + "\">" + EscapeMarkup(RowLabel(i, *e)) + "</text>\n";
    if (std::isfinite(e->Time()) && std::isfinite(e->EndTime())) {
      // At least 2 px wide, so an event without length can be seen. Tx pins both ends, so an event
      // that lies after the play shows as a 2 px sliver at the right end of the axis.
      const float x0 = c.Tx(e->Time()), x1 = std::max(c.Tx(e->EndTime()), x0 + 2);
      s += "<rect class=\"span\" x=\"" + N(x0) + "\" y=\"" + N(y + 2) + "\" width=\"" + N(x1 - x0) + "\" height=\"" +
           N(c.rowH - 6) + "\" fill=\"" + ColourOf(*e) + "\" fill-opacity=\"0.6\"/>\n";
    }
    // Needs one list for each event of the config, as the Recorder sets up, so the recording must
    // be drawn with the config it was played from.
    for (float t : rec.fired[i])
      s += "<circle class=\"acted\" cx=\"" + c.T(t) + "\" cy=\"" + N(y + c.rowH / 2 - 1) +
           "\" r=\"3\" fill=\"black\"/>\n";
  }
  const float y = c.RowY(c.rows);
  s += "<text x=\"" + N(c.margin) + "\" y=\"" + N(y + 11) + "\">hits</text>\n";
  // One tick per moment at which hits landed, with their numbers and the
  // time; labels of moments close together step down in threes.
  size_t ticks = 0;
  // Hits are stored in the order they landed, so those of one frame are neighbours and form one
  // group: hits 3, 4 and 5 in frame 12 become a single tick labelled "3-5".
  for (size_t first = 0, last; first < rec.hits.size(); first = last + 1) {
    last = first;
    while (last + 1 < rec.hits.size() && rec.hits[last + 1].frame == rec.hits[first].frame) ++last;
    const PreviewHit& h = rec.hits[first];
    if (!std::isfinite(h.time)) continue;
    const std::string numbers =
        std::to_string(first + 1) + (last > first ? "-" + std::to_string(last + 1) : std::string());
    // Labels move down by 0, 10 and 20 px and then start again. The counter rises only for ticks
    // that are drawn, so a skipped group leaves no gap in the pattern.
    const float dy = float(ticks++ % 3) * 10.0f;
    s += "<g class=\"hit-tick\"><line x1=\"" + c.T(h.time) + "\" y1=\"" + N(y) + "\" x2=\"" + c.T(h.time) +
         "\" y2=\"" + N(y + 30) + "\" stroke=\"" + kHit + "\" stroke-width=\"2\"/><text x=\"" + N(c.Tx(h.time) + 3) +
         "\" y=\"" + N(y + 9 + dy) + "\" font-size=\"9\" fill=\"" + kHit + "\">" + numbers + ": " + N(h.time) +
         " s</text><title>hit " + numbers + " at " + N(h.time) + " s</title></g>\n";
  }
  s += "</g>\n";
}

// One legend entry: a sample mark, then its meaning.
struct LegendItem {
  // A mark may refer to the arrow markers by id, so the picture or page that shows the legend must
  // also hold the output of Markers.
  std::string mark;  // drawn in a 24 x 14 box at the origin
  std::string text;
};

// Both versions start from the same list; the page then changes what its player shows differently
// from the still picture.
std::vector<LegendItem> LegendItems(bool page) {
  auto circle = [](const char* colour, const char* extra) {
    return std::string("<circle cx=\"12\" cy=\"7\" r=\"6\" ") + extra + " stroke=\"" + colour + "\"/>";
  };
  std::vector<LegendItem> items = {
      {circle(kOwner, "fill=\"#2e9d4a\" fill-opacity=\"0.35\""), "owner (the caster)"},
      {circle(kEnemy, "fill=\"#6a6a6a\" fill-opacity=\"0.35\""), "enemy, with its name"},
      {circle(kEnemy, "fill=\"none\" stroke-dasharray=\"2 2\""), "where a unit stood first"},
      {std::string("<line x1=\"0\" y1=\"7\" x2=\"24\" y2=\"7\" stroke=\"") + kPath +
           "\" stroke-width=\"2\" stroke-dasharray=\"4 2\"/>",
       "path of a unit (moved or knocked back)"},
      {std::string("<path d=\"M2,12 L22,12 L17,2 Z\" fill=\"") + kArea + "\" fill-opacity=\"0.15\" stroke=\"" + kArea +
           "\"/>",
       "attack area (circle, sector, rectangle) as tested"},
      {std::string("<line x1=\"0\" y1=\"7\" x2=\"20\" y2=\"7\" stroke=\"") + kBullet +
           "\" stroke-width=\"2\" marker-end=\"url(#arrow)\"/>",
       "bullet and its path"},
      {std::string("<circle cx=\"12\" cy=\"7\" r=\"6\" fill=\"") + kHit +
           "\"/><text x=\"12\" y=\"10\" fill=\"white\" font-size=\"8\" text-anchor=\"middle\">1</text>",
       "hit, numbered in order, on its target"},
      {std::string("<line x1=\"0\" y1=\"7\" x2=\"20\" y2=\"7\" stroke=\"") + kKnock +
           "\" stroke-width=\"1.5\" stroke-dasharray=\"3 2\" marker-end=\"url(#knock)\"/>",
       "knock-back: its direction and distance"},
      {"<rect x=\"0\" y=\"2\" width=\"24\" height=\"10\" fill=\"#cc66cc\" fill-opacity=\"0.6\"/>",
       "event span on the timeline (its editor colour)"},
      {"<circle cx=\"12\" cy=\"7\" r=\"3\" fill=\"black\"/>", "when an event acted"},
      {std::string("<line x1=\"12\" y1=\"0\" x2=\"12\" y2=\"14\" stroke=\"") + kHit + "\" stroke-width=\"2\"/>",
       "hit on the timeline, with its time in seconds"},
  };
  // The bullet's entry is replaced by its position, so an item added before it in the list above
  // means changing the index 5 as well.
  if (page) {
    // The page shows a bullet where it is now, on its path.
    items[5] = {std::string("<line x1=\"0\" y1=\"7\" x2=\"24\" y2=\"7\" stroke=\"") + kBullet +
                    "\" stroke-width=\"1.5\" stroke-dasharray=\"4 2\"/><circle cx=\"16\" cy=\"7\" r=\"5\" fill=\"" +
                    kBullet + "\"/>",
                "bullet where it is now, on its path"};
    // The 0.3 s is also the script's limit between a bright hit and a faint one.
    items.push_back({std::string("<circle cx=\"12\" cy=\"7\" r=\"4\" fill=\"") + kHit + "\" fill-opacity=\"0.45\"/>",
                     "hit more than 0.3 s ago (a faint dot)"});
    items.push_back({"<line x1=\"12\" y1=\"0\" x2=\"12\" y2=\"14\" stroke=\"#1f77b4\" stroke-width=\"2\"/>",
                     "cursor: the time the slider shows"});
  }
  return items;
}

// The legend in two columns from (x, y); returns its height.
float Legend(std::string& s, float x, float y, float width, bool page) {
  const std::vector<LegendItem> items = LegendItems(page);
  // A column is at least 260 px wide, so that the longer texts do not run into the second column.
  const float rowH = 18, colW = std::max(width / 2, 260.0f);
  s += "<g id=\"legend\" font-size=\"11\"><text x=\"" + N(x) + "\" y=\"" + N(y + 11) +
       "\" font-weight=\"bold\">legend</text>\n";
  for (size_t i = 0; i < items.size(); ++i) {
    // Items fill the rows from left to right: item 0 is at the left, item 1 beside it, item 2
    // below item 0.
    const float ix = x + colW * float(i % 2), iy = y + 18 + rowH * float(i / 2);
    s += "<g class=\"legend-item\" transform=\"translate(" + N(ix) + "," + N(iy) + ")\">" + items[i].mark +
         "<text x=\"30\" y=\"11\">" + EscapeMarkup(items[i].text) + "</text></g>\n";
  }
  s += "</g>\n";
  // An odd count rounds up to a full row. The 11 items of the SVG take 6 rows, 18 + 108 = 126 px,
  // and the 13 of the page take 7 rows, 144 px.
  return 18 + rowH * float((items.size() + 1) / 2);
}

// Flat keys for the page: frame, x, y, ...
std::string Keys(const std::vector<PreviewKey>& keys) {
  // Three numbers a key, as in [0,1.000,5.000,12,1.500,5.000] for a unit that was at x = 1 until
  // it moved in frame 12. The script steps through them by three and finds a frame by halving the
  // list, so the frames must be in rising order.
  std::string s = "[";
  for (const PreviewKey& k : keys) {
    // More than the opening bracket means that a key is already there and a comma is due.
    if (s.size() > 1) s += ",";
    s += std::to_string(k.frame) + "," + N(k.at.x) + "," + N(k.at.y);
  }
  return s + "]";
}

std::string XY(Vector3 v) { return PreviewPosition(v); }

// What the page's script plays: the canvas, the units, bullets, areas, hits
// and the timeline's rows.
std::string PageData(const Canvas& c, const LocalSkillDisplayConfig& config, const SkillPreviewRecording& rec) {
  // The script tests for these names, so renaming one here means renaming it there.
  static const char* kShapes[] = {"target", "circle", "sector", "rect"};
  char dt[32];
  // Nine significant digits bring the float back exactly. With the three decimals used elsewhere,
  // 1/60 would be 0.017, and the script, which multiplies frames by dt, would show frame 600 at
  // 10.2 s instead of 10 s.
  std::snprintf(dt, sizeof dt, "%.9g", double(rec.dt));
  // The box, scale, margin and top go along so that the script's px and py repeat the canvas
  // mapping and its marks land on the grid that was drawn here.
  std::string s = "{\"dt\":" + std::string(dt) + ",\"frames\":" + std::to_string(rec.frames) +
                  ",\"duration\":" + N(rec.duration) + ",\"box\":[" + N(c.minX) + "," + N(c.minY) + "," + N(c.maxX) +
                  "," + N(c.maxY) + "],\"scale\":" + N(c.scale) + ",\"margin\":" + N(c.margin) +
                  ",\"top\":" + N(c.top) + ",\"width\":" + N(c.totalW) + ",\"height\":" +
                  N(c.mapH + c.margin * 2 + c.top) + ",\n\"units\":[";
  for (size_t i = 0; i < rec.units.size(); ++i) {
    const PreviewUnit& u = rec.units[i];
    // The separator goes before each entry but the first, because JSON does not allow a trailing
    // comma.
    s += std::string(i ? ",\n" : "") + "{\"name\":" + PreviewJsonText(u.name) + ",\"r\":" + N(u.radius) +
         ",\"owner\":" + (u.owner ? "true" : "false") + ",\"keys\":" + Keys(u.keys) + "}";
  }
  s += "],\n\"bullets\":[";
  for (size_t i = 0; i < rec.bullets.size(); ++i) {
    const PreviewBullet& b = rec.bullets[i];
    // The script shows a bullet from frame made up to and including frame gone, and takes a
    // negative gone to mean that it was not disposed.
    s += std::string(i ? ",\n" : "") + "{\"n\":" + std::to_string(b.number) + ",\"made\":" + std::to_string(b.made) +
         ",\"gone\":" + std::to_string(b.gone) + ",\"keys\":" + Keys(b.keys) + "}";
  }
  s += "],\n\"areas\":[";
  for (size_t i = 0; i < rec.areas.size(); ++i) {
    const PreviewArea& a = rec.areas[i];
    const int t = int(a.type);
    // An area with a value that is no number is left out.
    const std::string sector = a.type == AreaType::Sector && Drawable(a) ? "\"" + SectorPath(c, a) + "\"" : "null";
    // Only a sector carries a finished outline; the script computes circles and rectangles itself.
    // An area that is not ok is still listed, and the script makes no mark for it.
    s += std::string(i ? ",\n" : "") + "{\"n\":" + std::to_string(a.number) + ",\"frame\":" + std::to_string(a.frame) +
         ",\"shape\":" + PreviewJsonText(t >= 0 && t < 4 ? kShapes[t] : "unknown") + ",\"source\":" +
         PreviewJsonText(a.source) + ",\"ok\":" + (Drawable(a) ? "true" : "false") + ",\"c\":" + XY(a.centre) +
         ",\"d\":" + XY(a.dir) + ",\"r\":" + N(a.radius) + ",\"w\":" + N(a.rect.x) + ",\"l\":" + N(a.rect.y) +
         ",\"path\":" + sector + "}";
  }
  s += "],\n\"hits\":[";
  // Every hit is written, even one without a usable position, because the script finds the landed
  // hits by their place in this list and keeps an empty element for a bad one.
  for (size_t i = 0; i < rec.hits.size(); ++i) {
    const PreviewHit& h = rec.hits[i];
    const float speed = h.velocity.magnitude();
    std::string knock = "null";
    // Here "knock" is the end point of the arrow, not a vector, worked out as in KnockArrow. It
    // stays null when there is no direction or length to draw.
    if (h.knockBack && speed > 0 && std::isfinite(speed) && std::isfinite(h.distance))
      knock = XY(h.at + h.velocity * (h.distance / speed));
    s += std::string(i ? ",\n" : "") + "{\"n\":" + std::to_string(i + 1) + ",\"frame\":" + std::to_string(h.frame) +
         ",\"t\":" + N(h.time) + ",\"target\":" + PreviewJsonText(h.target) + ",\"at\":" + XY(h.at) +
         ",\"knock\":" + knock + ",\"distance\":" + (h.knockBack ? N(h.distance) : "null") + "}";
  }
  s += "],\n\"events\":[";
  // Empty entries are skipped, so the index cannot tell whether a comma is due.
  bool first = true;
  for (size_t i = 0; i < config.Events.size(); ++i) {
    const SkillEventBase* e = config.Events[i].get();
    // Unlike the SVG, the page closes up the row of an empty entry; the label still carries the
    // event's own index.
    if (!e) continue;
    std::string fired = "[";
    for (float t : rec.fired[i]) {
      if (fired.size() > 1) fired += ',';  // not "," + N(t): a false -Wrestrict of GCC 12
      fired += N(t);
    }
    // A start or end that is no number is written as null, and the script then leaves out the span
    // but keeps the row and its label.
    s += std::string(first ? "" : ",\n") + "{\"label\":" + PreviewJsonText(RowLabel(i, *e)) + ",\"colour\":\"" +
         ColourOf(*e) + "\",\"t0\":" + N(e->Time()) + ",\"t1\":" + N(e->EndTime()) + ",\"fired\":" + fired + "]}";
    first = false;
  }
  return s + "]}";
}

// The page's player: builds the playfield's marks once, then shows frame f
// (units where they stood, bullets alive, areas acting, hits landed) and the
// cursor. The URL's hash chooses a start: #t=SECONDS or #frame=N, and #play;
// #bench=SECONDS plays for that long and writes the frames a second it drew
// into the title and the "fps" element.
constexpr const char* kScript = R"JS(
(function () {
  'use strict';
  var D = JSON.parse(document.getElementById('data').textContent);
  var NS = 'http://www.w3.org/2000/svg';
  function el(parent, name, attrs, text) {
    var e = document.createElementNS(NS, name);
    for (var k in attrs) e.setAttribute(k, attrs[k]);
    if (text != null) e.textContent = text;
    parent.appendChild(e);
    return e;
  }
  function ok(v) { return typeof v === 'number' && isFinite(v); }
  function px(x) { return (x - D.box[0]) * D.scale + D.margin; }
  function py(y) { return (D.box[3] - y) * D.scale + D.margin + D.top; }
  function f3(v) { return v.toFixed(3); }
  // The key in force at frame f: the last one at or before it.
  function at(keys, f) {
    var lo = 0, hi = keys.length / 3 - 1;
    if (hi < 0 || keys[0] > f) return null;
    while (lo < hi) { var m = (lo + hi + 1) >> 1; if (keys[m * 3] <= f) lo = m; else hi = m - 1; }
    var x = keys[lo * 3 + 1], y = keys[lo * 3 + 2];
    return ok(x) && ok(y) ? [x, y] : null;
  }
  var field = document.getElementById('field');
  var gAreas = document.getElementById('f-areas'), gPaths = document.getElementById('f-paths');
  var gUnits = document.getElementById('f-units'), gBullets = document.getElementById('f-bullets');
  var gHits = document.getElementById('f-hits');
  var linger = Math.max(1, Math.round(0.3 / D.dt));

  function trail(parent, keys, colour, cls) {
    var pts = [];
    for (var i = 0; i < keys.length; i += 3) if (ok(keys[i + 1]) && ok(keys[i + 2])) pts.push(f3(px(keys[i + 1])) + ',' + f3(py(keys[i + 2])));
    if (pts.length > 1) el(parent, 'polyline', {'class': cls, points: pts.join(' '), fill: 'none', stroke: colour, 'stroke-width': 1.5, 'stroke-dasharray': '4 2', opacity: 0.6});
  }
  var units = D.units.map(function (u) {
    var colour = u.owner ? '#2e9d4a' : '#6a6a6a';
    trail(gPaths, u.keys, u.owner ? '#2e9d4a' : '#f08c1a', 'path');
    var r = Math.max(ok(u.r) ? u.r : 0, 0.1) * D.scale;
    var first = at(u.keys, 0);
    if (first && u.keys.length > 3) el(gPaths, 'circle', {'class': 'start', cx: f3(px(first[0])), cy: f3(py(first[1])), r: f3(r), fill: 'none', stroke: colour, 'stroke-dasharray': '2 2'});
    var g = el(gUnits, 'g', {'class': 'unit ' + (u.owner ? 'owner' : 'enemy'), 'data-name': u.name});
    var c = el(g, 'circle', {r: f3(r), fill: colour, 'fill-opacity': 0.35, stroke: colour});
    el(c, 'title', {}, u.name);
    var t = el(g, 'text', {fill: colour}, u.name);
    return {u: u, g: g, c: c, t: t, r: r, last: null};
  });
  var bullets = D.bullets.map(function (b) {
    trail(gPaths, b.keys, '#1f5fbf', 'bullet-path');
    var c = el(gBullets, 'circle', {'class': 'bullet', 'data-number': b.n, r: 5, fill: '#1f5fbf'});
    el(c, 'title', {}, 'bullet ' + b.n);
    return {b: b, c: c};
  });
  var areas = D.areas.map(function (a) {
    var e = null;
    if (!a.ok) return {a: a, e: null};
    var attrs = {'class': 'area ' + a.shape, 'data-number': a.n, 'data-frame': a.frame, fill: '#e8503a', 'fill-opacity': 0.18, stroke: '#e8503a', 'stroke-width': 1.5};
    if (a.shape === 'circle') { attrs.cx = f3(px(a.c[0])); attrs.cy = f3(py(a.c[1])); attrs.r = f3(a.r * D.scale); e = el(gAreas, 'circle', attrs); }
    else if (a.shape === 'sector' && a.path) { attrs.d = a.path; e = el(gAreas, 'path', attrs); }
    else if (a.shape === 'rect') {
      var rx = a.d[1], ry = -a.d[0], hw = a.w / 2, p = [];
      [[-hw, 0], [hw, 0], [hw, a.l], [-hw, a.l]].forEach(function (q) {
        var x = a.c[0] + rx * q[0] + a.d[0] * q[1], y = a.c[1] + ry * q[0] + a.d[1] * q[1];
        p.push(f3(px(x)) + ',' + f3(py(y)));
      });
      attrs.points = p.join(' '); e = el(gAreas, 'polygon', attrs);
    } else { attrs.cx = f3(px(a.c[0])); attrs.cy = f3(py(a.c[1])); attrs.r = 6; e = el(gAreas, 'circle', attrs); }
    el(e, 'title', {}, 'area ' + a.n + ' (' + a.source + ')');
    return {a: a, e: e};
  });
  // Hits: thousands of them are one string for the parser, not a call each.
  function esc(t) { return String(t).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/"/g, '&quot;'); }
  var parts = [];
  D.hits.forEach(function (h, i) {
    if (!ok(h.at[0]) || !ok(h.at[1])) { parts.push('<g class="hit-missing"></g>'); return; }
    var turn = (i % 6) * 1.0471976, cx = f3(px(h.at[0]) + 9 * Math.sin(turn)), cy = py(h.at[1]) - 9 * Math.cos(turn);
    parts.push('<g class="hit" data-number="' + h.n + '" data-target="' + esc(h.target) + '" data-time="' + f3(h.t) +
      '" data-x="' + f3(h.at[0]) + '" data-y="' + f3(h.at[1]) + '" display="none" data-shown="0">' +
      (h.knock ? '<line class="knock" x1="' + f3(px(h.at[0])) + '" y1="' + f3(py(h.at[1])) + '" x2="' + f3(px(h.knock[0])) +
        '" y2="' + f3(py(h.knock[1])) + '" stroke="#9b2fae" stroke-width="1.5" stroke-dasharray="3 2" marker-end="url(#knock)"/>' : '') +
      '<circle cx="' + cx + '" cy="' + f3(cy) + '" r="7" fill="#d62728"/><text x="' + cx + '" y="' + f3(cy + 3.5) +
      '" fill="white" font-size="9" font-weight="bold" text-anchor="middle">' + h.n + '</text><title>hit ' + h.n + ': ' +
      esc(h.target) + ' at ' + f3(h.t) + ' s' + (h.knock ? ', knocked back ' + f3(h.distance) : '') + '</title></g>');
  });
  var hitStore = document.getElementById('hit-store');
  hitStore.innerHTML = parts.join('');
  var hitEls = Array.prototype.slice.call(hitStore.children), hitFrames = D.hits.map(function (h) { return h.frame; });
  // How many hits have landed by frame f (they are in the order they landed).
  function landed(f) {
    var lo = 0, hi = hitFrames.length;
    while (lo < hi) { var m = (lo + hi) >> 1; if (hitFrames[m] <= f) lo = m + 1; else hi = m; }
    return lo;
  }
  var fade = Math.round(0.3 / D.dt), shownHits = 0, brightFrom = 0, oldDrawn = 0;
  var oldCanvas = document.getElementById('field-old').getContext('2d');

  // The timeline: a row per event, the hits as ticks with their times, the cursor.
  var tl = document.getElementById('timeline');
  var labelW = 190, W = D.width, rowH = 18, span = Math.max(D.duration, 0.001), axisW = W - labelW - 40;
  function tx(t) { return labelW + 20 + Math.min(Math.max(t / span, 0), 1) * axisW; }
  var axisY = 14, H = axisY + 24 + rowH * D.events.length + 34 + 8;
  tl.setAttribute('width', W); tl.setAttribute('height', H); tl.setAttribute('viewBox', '0 0 ' + W + ' ' + H);
  el(tl, 'rect', {width: '100%', height: '100%', fill: 'white'});
  el(tl, 'line', {x1: tx(0), y1: axisY, x2: tx(span), y2: axisY, stroke: 'black'});
  el(tl, 'text', {x: 20, y: axisY + 4}, 'time (s)');
  var step = span > 10 ? 2 : span > 4 ? 1 : span > 1 ? 0.5 : 0.1;
  for (var k = 0; k * step <= span + 1e-4; ++k) {
    el(tl, 'line', {x1: tx(k * step), y1: axisY, x2: tx(k * step), y2: axisY + 4, stroke: 'black'});
    el(tl, 'text', {x: tx(k * step), y: axisY + 15, 'text-anchor': 'middle'}, (k * step).toFixed(1) + ' s');
  }
  D.events.forEach(function (e, i) {
    var y = axisY + 24 + rowH * i;
    el(tl, 'text', {x: 20, y: y + 11}, e.label);
    if (ok(e.t0) && ok(e.t1)) el(tl, 'rect', {'class': 'span', x: tx(e.t0), y: y + 2, width: Math.max(tx(e.t1) - tx(e.t0), 2), height: rowH - 6, fill: e.colour, 'fill-opacity': 0.6});
    e.fired.forEach(function (t) { if (ok(t)) el(tl, 'circle', {'class': 'acted', cx: tx(t), cy: y + rowH / 2 - 1, r: 3, fill: 'black'}); });
  });
  var hy = axisY + 24 + rowH * D.events.length;
  el(tl, 'text', {x: 20, y: hy + 11}, 'hits');
  var ticks = 0;
  // One tick per moment at which hits landed, with their numbers and the time.
  var k0 = 0;
  while (k0 < D.hits.length) {
    var k1 = k0;
    while (k1 + 1 < D.hits.length && D.hits[k1 + 1].frame === D.hits[k0].frame) ++k1;
    var h = D.hits[k0];
    if (ok(h.t)) {
      var numbers = k1 > k0 ? D.hits[k0].n + '-' + D.hits[k1].n : String(h.n), g = el(tl, 'g', {'class': 'hit-tick', 'data-numbers': numbers, 'data-time': f3(h.t)});
      el(g, 'line', {x1: tx(h.t), y1: hy, x2: tx(h.t), y2: hy + 30, stroke: '#d62728', 'stroke-width': 2});
      el(g, 'text', {x: tx(h.t) + 3, y: hy + 9 + (ticks++ % 3) * 10, 'font-size': 9, fill: '#d62728'}, numbers + ': ' + f3(h.t) + ' s');
      el(g, 'title', {}, 'hit ' + numbers + ' at ' + f3(h.t) + ' s');
    }
    k0 = k1 + 1;
  }
  var cursor = el(tl, 'line', {id: 'cursor', y1: 4, y2: H - 4, stroke: '#1f77b4', 'stroke-width': 2});

  var slider = document.getElementById('slider'), clock = document.getElementById('clock');
  var button = document.getElementById('play'), fpsText = document.getElementById('fps');
  slider.max = D.frames;
  var frame = -1;
  function show(f) {
    f = Math.max(0, Math.min(D.frames, f | 0));
    if (f === frame) return;
    frame = f;
    slider.value = f;
    clock.textContent = f3(f * D.dt) + ' s, frame ' + f + ' of ' + D.frames;
    document.body.setAttribute('data-frame', f);
    units.forEach(function (v) {
      var p = at(v.u.keys, f);
      if (!p) { v.g.setAttribute('display', 'none'); v.last = null; return; }
      if (v.last && v.last[0] === p[0] && v.last[1] === p[1]) return;
      v.last = p;
      v.g.removeAttribute('display');
      var x = f3(px(p[0])), y = f3(py(p[1]));
      v.c.setAttribute('cx', x); v.c.setAttribute('cy', y);
      v.t.setAttribute('x', f3(px(p[0]) + v.r + 2)); v.t.setAttribute('y', y);
      v.g.setAttribute('data-x', f3(p[0])); v.g.setAttribute('data-y', f3(p[1]));
    });
    bullets.forEach(function (v) {
      var alive = f >= v.b.made && (v.b.gone < 0 || f <= v.b.gone), p = alive ? at(v.b.keys, f) : null;
      if (!p) { v.c.setAttribute('display', 'none'); v.c.setAttribute('data-shown', '0'); return; }
      v.c.removeAttribute('display'); v.c.setAttribute('data-shown', '1');
      v.c.setAttribute('cx', f3(px(p[0]))); v.c.setAttribute('cy', f3(py(p[1])));
      v.c.setAttribute('data-x', f3(p[0])); v.c.setAttribute('data-y', f3(p[1]));
    });
    areas.forEach(function (v) {
      if (!v.e) return;
      var on = f >= v.a.frame && f < v.a.frame + linger;
      if (on === v.on) return;
      v.on = on;
      v.e.setAttribute('display', on ? 'inline' : 'none'); v.e.setAttribute('data-shown', on ? '1' : '0');
    });
    // Only the hits whose state changes are touched: those landing or
    // un-landing between the two frames, and those turning faint.
    var nowShown = landed(f), nowBright = landed(f - fade);
    function set(i, shown, bright) {
      var g = hitEls[i];
      if (g.getAttribute('class') !== 'hit') return;
      // A fresh hit is drawn whole; an older one is a faint dot on the canvas
      // below, and its marks wait in the store, out of the drawing's way.
      var fresh = shown && bright;
      g.setAttribute('display', fresh ? 'inline' : 'none'); g.setAttribute('data-shown', shown ? '1' : '0');
      g.setAttribute('data-old', bright ? '0' : '1');
      var home = fresh ? gHits : hitStore;
      if (g.parentNode !== home) home.appendChild(g);
    }
    var lo = Math.min(shownHits, nowShown, brightFrom, nowBright), hi = Math.max(shownHits, nowShown, brightFrom, nowBright);
    for (var i = lo; i < hi; ++i) set(i, i < nowShown, i >= nowBright);
    shownHits = nowShown; brightFrom = nowBright;
    // The older hits' dots: added as hits age, all drawn again when time goes back.
    if (nowBright < oldDrawn) { oldCanvas.clearRect(0, 0, D.width, D.height); oldDrawn = 0; }
    oldCanvas.fillStyle = 'rgba(214, 39, 40, 0.45)';
    for (; oldDrawn < nowBright; ++oldDrawn) {
      var h = D.hits[oldDrawn];
      if (!ok(h.at[0]) || !ok(h.at[1])) continue;
      var turn = (oldDrawn % 6) * 1.0471976;
      oldCanvas.beginPath();
      oldCanvas.arc(px(h.at[0]) + 9 * Math.sin(turn), py(h.at[1]) - 9 * Math.cos(turn), 4, 0, 6.2831853);
      oldCanvas.fill();
    }
    var cx = tx(f * D.dt);
    cursor.setAttribute('x1', cx); cursor.setAttribute('x2', cx);
  }

  var scriptMs = 0, playing = false, start = 0, startFrame = 0, counted = 0, countFrom = 0, benchUntil = 0, benchFrames = 0;
  function tick(now) {
    if (!playing) return;
    ++counted; ++benchFrames;
    if (now - countFrom >= 1000) {
      var fps = counted * 1000 / (now - countFrom);
      fpsText.textContent = fps.toFixed(1) + ' fps';
      fpsText.setAttribute('data-fps', fps.toFixed(1));
      counted = 0; countFrom = now;
    }
    var f = startFrame + Math.floor((now - start) / 1000 / D.dt);
    if (f > D.frames) { start = now; startFrame = 0; f = 0; }
    var before = performance.now();
    show(f);
    scriptMs += performance.now() - before;
    if (benchUntil && now >= benchUntil) {
      var measured = benchFrames * 1000 / (now - (benchUntil - benchMs));
      document.title = 'fps ' + measured.toFixed(1);
      fpsText.textContent = measured.toFixed(1) + ' fps';
      fpsText.setAttribute('data-fps', measured.toFixed(1));
      document.body.setAttribute('data-bench-fps', measured.toFixed(1));
      document.body.setAttribute('data-bench-script-ms', (scriptMs / Math.max(1, benchFrames)).toFixed(2));
      benchUntil = 0;
      pause();
      return;
    }
    requestAnimationFrame(tick);
  }
  function play() {
    if (playing) return;
    playing = true; button.textContent = 'pause';
    start = performance.now(); countFrom = start; counted = 0;
    startFrame = frame >= D.frames ? 0 : frame;
    requestAnimationFrame(tick);
  }
  function pause() { playing = false; button.textContent = 'play'; }
  button.addEventListener('click', function () { if (playing) pause(); else play(); });
  slider.addEventListener('input', function () { pause(); show(+slider.value); });

  var opts = {};
  location.hash.replace(/^#/, '').split('&').forEach(function (p) {
    var i = p.indexOf('='); if (p) opts[i < 0 ? p : p.slice(0, i)] = i < 0 ? '' : p.slice(i + 1);
  });
  var first = 0;
  if (opts.frame !== undefined) first = parseInt(opts.frame, 10) || 0;
  else if (opts.t !== undefined) first = Math.round((parseFloat(opts.t) || 0) / D.dt);
  show(first);
  var benchMs = 0;
  if (opts.bench !== undefined) {
    benchMs = Math.max(0.5, parseFloat(opts.bench) || 3) * 1000;
    benchUntil = performance.now() + benchMs; benchFrames = 0;
    play();
  } else if (opts.play !== undefined) play();
})();
)JS";

// The layers are placed over each other at the corner of #field-box, which works only because that
// box is positioned and its svgs have no margin. Their background must be none: the white set for
// every svg would hide the layers below.
constexpr const char* kStyle = R"CSS(
body { font-family: sans-serif; font-size: 13px; margin: 12px; color: #222; background: #fafafa; }
#controls { display: flex; align-items: center; gap: 10px; margin: 6px 0; }
#controls input[type=range] { flex: 1; max-width: 640px; }
#clock { font-variant-numeric: tabular-nums; min-width: 200px; }
#fps { color: #777; }
svg { display: block; background: white; margin-bottom: 6px; }
#field-box { position: relative; margin-bottom: 6px; }
#field-box svg { margin: 0; }
#field-box .layer { position: absolute; left: 0; top: 0; background: none; will-change: transform; }
#warnings { color: #a33; }
)CSS";

}  // namespace

// Applies the same tests as the drawing code, so a mark left out for a bad value has a line here.
// PlaySkillPreview returns these lines to its caller, and the page also lists them for its reader.
std::vector<std::string> SkillPreviewWarnings(const LocalSkillDisplayConfig& config,
                                              const SkillPreviewRecording& rec) {
  std::vector<std::string> out;
  for (size_t i = 0; i < config.Events.size(); ++i) {
    const SkillEventBase* e = config.Events[i].get();
    // One bad end is enough: without both there is no span to draw.
    if (e && !(std::isfinite(e->Time()) && std::isfinite(e->EndTime())))
      out.push_back("Events[" + std::to_string(i) + "] has a time that is no number: it does not act and is not drawn");
  }
  for (const PreviewArea& a : rec.areas)
    if (!Drawable(a))
      out.push_back("area " + std::to_string(a.number) + " (" + a.source + ") has a value that is no number: not drawn");
  // One line a hit, so a unit hit several times at bad positions is named several times.
  for (const PreviewHit& h : rec.hits)
    if (!Finite(h.at)) out.push_back(h.target + " was hit at a position that is no number: not drawn");
  return out;
}

std::string SkillPreviewSvg(const LocalSkillDisplayConfig& config, const SkillPreviewRecording& rec) {
  Canvas c = Frame(config, rec);
  std::string legend;
  const float legendTop = c.TimelineBottom() + 10;
  // Laid out into a string of its own because the header needs the legend's height, although the
  // legend itself is written last.
  const float legendH = Legend(legend, c.margin, legendTop, c.totalW - c.margin * 2, false);
  std::string s;
  SvgHeader(s, c, legendTop + legendH + c.margin, rec);
  // The order of these calls is the order of painting: areas lie over the grid, units over areas,
  // and the numbered hits come last on the playfield so that nothing covers them.
  SvgGrid(s, c);
  SvgAreas(s, c, rec);
  SvgUnits(s, c, rec);
  SvgBullets(s, c, rec);
  SvgHits(s, c, rec);
  SvgTimeline(s, c, config, rec);
  s += legend;
  return s + "</svg>\n";
}

// Style, data and script are all written into the one file, so the page needs nothing beside it to
// run.
std::string SkillPreviewPage(const LocalSkillDisplayConfig& config, const SkillPreviewRecording& rec,
                             const std::string& title) {
  Canvas c = Frame(config, rec);
  // PageData works out the same height for the script, which uses it to clear the canvas of old
  // hits. The two must agree or dots would be left behind.
  const float fieldH = c.mapH + c.margin * 2 + c.top;
  std::string s = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>" +
                  EscapeMarkup("skill preview: " + title) + "</title>\n<style>" + kStyle + "</style></head>\n<body>\n";
  s += "<h1 style=\"font-size:15px\">" + EscapeMarkup("skill preview: " + title) + "</h1>\n";
  s += "<p>" + EscapeMarkup(std::to_string(rec.hits.size()) + " hits in " + N(rec.duration) + " s, " +
                              std::to_string(rec.frames) + " frames of " + N(rec.dt) + " s; x-y playfield, 1 unit = " +
                              N(c.scale) + " px") +
       "</p>\n";
  // The slider runs from 0, the state before the first step, to the last frame, so a play of 60
  // frames has 61 positions.
  s += "<div id=\"controls\"><button id=\"play\" type=\"button\">play</button>"
       "<input id=\"slider\" type=\"range\" min=\"0\" max=\"" + std::to_string(rec.frames) +
       "\" step=\"1\" value=\"0\" aria-label=\"time\"><span id=\"clock\"></span><span id=\"fps\"></span></div>\n";
  // The playfield: static grid and axes, then the groups the script fills.
  std::string field;
  // The same grid code as in the SVG, so both show the same lines at the same scale.
  SvgGrid(field, c);
  s += "<div id=\"field-box\" style=\"width:" + N(c.totalW) + "px;height:" + N(fieldH) + "px\">\n";
  s += "<svg id=\"field\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + N(c.totalW) + "\" height=\"" + N(fieldH) +
       "\" viewBox=\"0 0 " + N(c.totalW) + " " + N(fieldH) + "\" font-family=\"sans-serif\" font-size=\"11\">\n";
  // Written once, in the first svg of the page; the other svgs refer to these markers by id across
  // the document.
  s += Markers();
  s += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n" + field;
  // Left empty for the script. Areas come before paths, so the dashed lines stay readable where
  // they cross an area.
  s += "<g id=\"f-areas\"></g><g id=\"f-paths\"></g>\n</svg>\n";
  // The hits and the moving units are layers of their own above the still
  // playfield: a frame that moves the units repaints neither the grid nor
  // thousands of hit marks.
  const std::string layer = "xmlns=\"http://www.w3.org/2000/svg\" class=\"layer\" width=\"" + N(c.totalW) +
                            "\" height=\"" + N(fieldH) + "\" viewBox=\"0 0 " + N(c.totalW) + " " + N(fieldH) +
                            "\" font-family=\"sans-serif\" font-size=\"11\"";
  // Layers that come later in the page lie on top: the faint dots of old hits at the bottom, then
  // the fresh hits, then the units and bullets.
  s += "<canvas id=\"field-old\" class=\"layer\" width=\"" + N(c.totalW) + "\" height=\"" + N(fieldH) +
       "\"></canvas>\n";
  s += "<svg id=\"field-hits\" " + layer + "><g id=\"f-hits\"></g></svg>\n";
  // Holds the marks of hits that are not fresh. The script builds all of them in here, moves one
  // to f-hits while it is bright and takes it back afterwards. With display:none they cost no
  // drawing.
  s += "<svg id=\"hit-store\" xmlns=\"http://www.w3.org/2000/svg\" style=\"display:none\"></svg>\n";
  s += "<svg id=\"field-units\" " + layer + "><g id=\"f-units\"></g><g id=\"f-bullets\"></g></svg>\n</div>\n";
  // Has no size yet; the script sets it from the number of events.
  s += "<svg id=\"timeline\" xmlns=\"http://www.w3.org/2000/svg\" font-family=\"sans-serif\" font-size=\"11\"></svg>\n";
  std::string legend;
  // The legend starts at y = 4 in an svg of its own, and the 12 px added to its height below cover
  // that offset and leave some space under the last row.
  const float legendH = Legend(legend, c.margin, 4, c.totalW - c.margin * 2, true);
  s += "<svg id=\"legend-box\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + N(c.totalW) + "\" height=\"" +
       N(legendH + 12) + "\" font-family=\"sans-serif\">\n" + legend + "</svg>\n";
  const std::vector<std::string> warnings = SkillPreviewWarnings(config, rec);
  // With nothing to report, the page gets no empty list.
  if (!warnings.empty()) {
    s += "<ul id=\"warnings\">\n";
    // A warning may contain a unit's name, which is free text, so it is escaped like the title.
    for (const std::string& w : warnings) s += "<li>warning: " + EscapeMarkup(w) + "</li>\n";
    s += "</ul>\n";
  }
  // The browser does not run a block of this type; the script reads it by its id. Text in it goes
  // through PreviewJsonText, so a name that contains a closing script tag cannot end the block.
  s += "<script type=\"application/json\" id=\"data\">" + PageData(c, config, rec) + "</script>\n";
  // The script looks up its elements as soon as it runs, so it has to come after the data and all
  // the elements it fills.
  s += std::string("<script>") + kScript + "</script>\n</body></html>\n";
  return s;
}

}  // namespace corvid::Skill
