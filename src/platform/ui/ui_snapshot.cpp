#include "platform/ui/ui_snapshot.h"

#include <filesystem>

#include "platform/engine_loop.h"
#include "platform/font.h"
#include "platform/input.h"
#include "platform/rasterizer.h"
#include "platform/scene_object.h"
#include "platform/texture2d.h"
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
    layer = order = 0;
    if (const Canvas* c = o.GetComponentInParent<Canvas>()) {
      const Canvas* s = c->SortingCanvas();
      layer = SortingLayer::GetLayerValueFromID(s->sortingLayerID());
      order = s->sortingOrder;
    }
  }

  void Visit(SceneObject* o) {
    if (!o->ActiveInHierarchy()) return;
    if (const RectTransform* rt = o->GetComponent<RectTransform>()) Add(*o, *rt);
    for (Transform* child : o->GetTransform()->Children()) Visit(child->GetSceneObject());
  }

  void Add(SceneObject& o, const RectTransform& rt) {
    int layer, order;
    SortOf(o, layer, order);
    const Rect world = rt.WorldRect();
    bool drawn = false;
    for (const auto& c : o.Components()) {
      if (!c->Enabled()) continue;
      if (const auto* g = dynamic_cast<const Graphic*>(c.get())) {
        drawn = true;
        auto vh = std::make_shared<VertexHelper>();
        g->Rebuild(*vh);
        const Rect local = rt.rect();
        const Image* tex = g->mainTexture() ? &g->mainTexture()->Pixels() : nullptr;
        const Vector3 offset(world.x - local.x, world.y - local.y, 0);
        list.Add(layer, order, [vh, tex, offset](Rasterizer& r) {
          r.DrawMesh(*vh, Matrix4x4::Translate(offset), TextureShader{tex});
        });
      } else if (const auto* t = dynamic_cast<const Text*>(c.get())) {
        drawn = true;
        const std::string text = t->text();
        const Color color = t->color;
        const int size = t->fontSize;
        TextRenderer* fonts_ptr = &fonts;
        list.Add(layer, order, [fonts_ptr, text, world, size, color](Rasterizer& r) {
          if (!fonts_ptr->Draw(r, text, world, size, color)) r.StrokeRect(world, color);
        });
      } else if (const auto* s = dynamic_cast<const Slider*>(c.get())) {
        drawn = true;
        const float f = s->normalizedValue();
        list.AddRect(layer, order, world, Color(0.15f, 0.15f, 0.18f, 1));
        list.AddRect(layer, order, Rect(world.x, world.y, world.width * f, world.height), Color(0.35f, 0.75f, 0.4f, 1));
      }
    }
    if (!drawn && o.GetComponent<Button>())
      list.AddLabelBox(layer, order, world, Color(0.3f, 0.3f, 0.35f, 1), Color(0.8f, 0.8f, 0.85f, 1));
  }
};

}  // namespace

Image UISnapshot::Capture() {
  Image image(Screen::width(), Screen::height());
  Rasterizer r(image);
  r.Clear(Color32{24, 26, 32, 255});
  static TextRenderer fonts;  // the font files are opened once a run
  Painter painter{DrawList{}, fonts, {}};
  if (EngineLoop* engine = EngineLoop::Current())
    for (SceneObject* root : engine->Roots()) painter.Visit(root);
  painter.list.Flush(r);
  return image;
}

void UISnapshot::WriteFile(const std::string& path) { WritePngFile(path, Capture()); }

}  // namespace corvid
