/*
 * Paints the current UI into an image in software. Painter walks the object trees but draws
 * nothing itself: it queues one closure per visible piece in a DrawList, together with its sorting
 * layer and order. Capture flushes that list once all roots are visited, since a later root may
 * belong underneath an earlier one.
 */
#include "platform/ui/ui_snapshot.h"

#include <algorithm>
#include <filesystem>

#include "platform/core/engine_loop.h"
#include "platform/render/font.h"
#include "platform/input/input.h"
#include "platform/render/rasterizer.h"
#include "platform/core/scene_object.h"
#include "platform/render/texture2d.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

namespace corvid {

namespace {

struct Painter {
  DrawList list;
  TextRenderer& fonts;
  VertexHelper mesh;

  void SortOf(const SceneObject& o, int& layer, int& order) const {
    // Elements under no canvas keep layer 0 and order 0.
    layer = order = 0;
    if (const Canvas* c = o.GetComponentInParent<Canvas>()) {
      const Canvas* s = c->SortingCanvas();
      layer = SortingLayer::GetLayerValueFromID(s->sortingLayerID());
      order = s->sortingOrder;
    }
  }

  // Everything is drawn inside `clip` (the screen, narrowed by masks above).
  void Visit(SceneObject* o, Rect clip) {
    if (!o->ActiveInHierarchy()) return;
    if (const RectTransform* rt = o->GetComponent<RectTransform>()) {
      // Comes before the narrowing below, so a mask's own element is still drawn with the clip
      // from above and only its children are cut.
      Add(*o, *rt, clip);
      if (const RectMask2D* m = o->GetComponent<RectMask2D>(); m && m->Enabled()) {
        const Rect w = rt->WorldRect();
        const float x0 = std::max(clip.xMin(), w.xMin()), y0 = std::max(clip.yMin(), w.yMin());
        const float x1 = std::min(clip.xMax(), w.xMax()), y1 = std::min(clip.yMax(), w.yMax());
        // Intersects the two rectangles. A clip from 0 to 800 and a mask from 700 to 900 leave 700
        // to 800; a mask from 900 to 1000 would give a width of -100, which becomes 0. As clip is
        // a by-value parameter, siblings of the mask keep the wider one.
        clip = Rect(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
      }
    }
    for (Transform* child : o->GetTransform()->Children()) Visit(child->GetSceneObject(), clip);
  }

  void Add(SceneObject& o, const RectTransform& rt, const Rect& clip) {
    int layer, order;
    SortOf(o, layer, order);
    const Rect world = rt.WorldRect();
    bool drawn = false;
    for (const auto& c : o.Components()) {
      if (!c->Enabled()) continue;
      if (const auto* g = dynamic_cast<const Graphic*>(c.get())) {
        drawn = true;
        // Runs only at the flush, so the rectangles are captured by value. The graphic is captured
        // as a pointer and must live until then.
        list.Add(layer, order, [g, world, clip](Rasterizer& r) {
          r.SetClip(clip);
          g->Draw(r, world);
          r.ResetClip();
        });
      } else if (const auto* t = dynamic_cast<const Text*>(c.get())) {
        drawn = true;
        const std::string text = t->text();
        TextStyle style;
        style.pixelSize = t->fontSize;
        style.color = t->color;
        style.alignment = t->alignment;
        style.overflow = t->overflow;
        TextRenderer* fonts_ptr = &fonts;
        list.Add(layer, order, [fonts_ptr, text, world, style, clip](Rasterizer& r) {
          r.SetClip(clip);
          // When the text can't be drawn, an outline in its colour shows where the label stands;
          // an empty label leaves nothing.
          if (!fonts_ptr->Draw(r, text, world, style) && !text.empty()) r.StrokeRect(world, style.color);
          r.ResetClip();
        });
      } else if (const auto* s = dynamic_cast<const Slider*>(c.get())) {
        drawn = true;
        const float f = s->normalizedValue();
        list.Add(layer, order, [world, f, clip](Rasterizer& r) {
          r.SetClip(clip);
          r.FillRect(world, Color(0.15f, 0.15f, 0.18f, 1));
          // The filled part grows from the left: a value of 0.25 on a slider 200 wide fills 50.
          r.FillRect(Rect(world.x, world.y, world.width * f, world.height), Color(0.35f, 0.75f, 0.4f, 1));
          r.ResetClip();
        });
      }
    }
    // Only for a Button whose own object has no enabled Graphic, Text or Slider; children are not
    // looked at.
    if (!drawn && o.GetComponent<Button>()) {
      list.Add(layer, order, [world, clip](Rasterizer& r) {
        r.SetClip(clip);
        r.FillRect(world, Color(0.3f, 0.3f, 0.35f, 1));
        r.StrokeRect(world, Color(0.8f, 0.8f, 0.85f, 1));
        r.ResetClip();
      });
    }
  }
};

}  // namespace

Image UISnapshot::Capture() {
  Image image(Screen::width(), Screen::height());
  Rasterizer r(image);
  r.Clear(Color32{24, 26, 32, 255});
  static TextRenderer fonts;  // the font files are opened once a run
  Painter painter{DrawList{}, fonts, {}};
  // Without an engine loop the picture is just the background.
  if (EngineLoop* engine = EngineLoop::Current())
    for (SceneObject* root : engine->Roots()) painter.Visit(root, Rect(0, 0, float(image.width), float(image.height)));
  painter.list.Flush(r);
  return image;
}

void UISnapshot::WriteFile(const std::string& path) { WritePngFile(path, Capture()); }

}  // namespace corvid
