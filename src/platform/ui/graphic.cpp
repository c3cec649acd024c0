/*
 * Builds the quads of UI elements and hands them to the rasterizer. Draw asks Rebuild for a fresh
 * mesh, which the virtual OnPopulateMesh fills in local space, and then shifts it to its place in
 * the picture. An image adds a sprite, whose texture and UV range feed the same path. Sprites set
 * by path get their texture from one loader shared by all images.
 */
#include "platform/ui/graphic.h"

#include "platform/core/log.h"
#include "platform/render/rasterizer.h"
#include "platform/core/scene_object.h"
#include "platform/render/texture2d.h"
#include "platform/ui/rect_transform.h"

namespace corvid {

Sprite::Sprite(std::shared_ptr<Texture2D> texture, Rect rect, std::string name)
    : Object(std::move(name)), texture_(std::move(texture)), rect_(rect) {
  // Only a rect with neither side positive is replaced by the whole texture, so the texture's size
  // must be known by now.
  if (texture_ && rect_.width <= 0 && rect_.height <= 0)
    rect_ = Rect(0, 0, static_cast<float>(texture_->Width()), static_cast<float>(texture_->Height()));
}

// A missing or zero-sized texture gives all zeros, which avoids dividing by zero. A 32 x 32 rect
// at (32, 0) in a 64 x 64 texture gives (0.5, 0, 1, 0.5).
Vector4 Sprite::outerUV() const {
  if (!texture_ || texture_->Width() <= 0 || texture_->Height() <= 0) return {};
  const float w = static_cast<float>(texture_->Width()), h = static_cast<float>(texture_->Height());
  return {rect_.x / w, rect_.y / h, (rect_.x + rect_.width) / w, (rect_.y + rect_.height) / h};
}

void Graphic::Rebuild(VertexHelper& vh) const {
  vh.Clear();
  OnPopulateMesh(vh);
}

namespace {
// Corners run from (xMin, yMin) through (xMin, yMax) around the rectangle; uv holds the low corner
// in x, y and the high corner in z, w.
void Quad(VertexHelper& vh, const Rect& r, Color32 c, Vector4 uv) {
  const UIVertex quad[4] = {
      {{r.xMin(), r.yMin(), 0}, c, {uv.x, uv.y, 0, 0}, {}},
      {{r.xMin(), r.yMax(), 0}, c, {uv.x, uv.w, 0, 0}, {}},
      {{r.xMax(), r.yMax(), 0}, c, {uv.z, uv.w, 0, 0}, {}},
      {{r.xMax(), r.yMin(), 0}, c, {uv.z, uv.y, 0, 0}, {}},
  };
  vh.AddUIVertexQuad(quad);
}
}  // namespace

void Graphic::Draw(Rasterizer& r, const Rect& pixels) const {
  const RectTransform* rt = GetSceneObject()->GetComponent<RectTransform>();
  if (!rt) return;
  VertexHelper vh;
  Rebuild(vh);
  const Rect local = rt->rect();
  const Texture2D* texture = mainTexture();
  // The mesh is relative to the pivot, so the local corner is subtracted: with local.x = -50 and
  // pixels.x = 200 the shift is 250, and the left edge lands on 200. This moves the mesh but does
  // not scale it.
  r.DrawMesh(vh, Matrix4x4::Translate(Vector3(pixels.x - local.x, pixels.y - local.y, 0)),
             TextureShader{texture ? &texture->Pixels() : nullptr});
}

void Graphic::OnPopulateMesh(VertexHelper& vh) const {
  const RectTransform* rt = GetSceneObject()->GetComponent<RectTransform>();
  if (!rt) return;
  Quad(vh, rt->rect(), Color32::FromColor(color), {0, 0, 1, 1});
}

namespace {
// Created on first use, so a loader can be installed during static initialization; it starts
// empty, which SetSpritePath tests before calling it.
UIImage::TextureLoader& Loader() {
  static UIImage::TextureLoader loader;
  return loader;
}
}  // namespace

void UIImage::SetTextureLoader(TextureLoader loader) { Loader() = std::move(loader); }

bool UIImage::SetSpritePath(const std::string& path) {
  if (path.empty()) {
    sprite.reset();
    sprite_path_.clear();
    return true;
  }
  std::shared_ptr<Texture2D> texture = Loader() ? Loader()(path) : nullptr;
  if (!texture) {
    Log::Warning("Image: no texture at the sprite path " + path);
    return false;
  }
  // The empty Rect makes the Sprite constructor take the whole texture.
  sprite = std::make_shared<Sprite>(std::move(texture), Rect{}, path);
  sprite_path_ = path;
  return true;
}

const Texture2D* UIImage::mainTexture() const { return sprite ? sprite->texture().get() : nullptr; }

void UIImage::OnPopulateMesh(VertexHelper& vh) const {
  const RectTransform* rt = GetSceneObject()->GetComponent<RectTransform>();
  if (!rt) return;
  Rect r = rt->rect();
  // Shrinks only the drawn quad and centres it; the RectTransform keeps its size. All four sides
  // must be positive because they are used as divisors here.
  if (preserveAspect && sprite && sprite->rect().width > 0 && sprite->rect().height > 0 && r.width > 0 && r.height > 0) {
    const float aspect = sprite->rect().width / sprite->rect().height;
    // A rectangle wider than the sprite loses width, otherwise height: a sprite of aspect 2 in a
    // 100 x 100 rectangle becomes 100 x 50, moved by 25 in y.
    if (r.width / r.height > aspect) {
      const float w = r.height * aspect;
      r = Rect(r.x + (r.width - w) / 2, r.y, w, r.height);
    } else {
      const float h = r.width / aspect;
      r = Rect(r.x, r.y + (r.height - h) / 2, r.width, h);
    }
  }
  Quad(vh, r, Color32::FromColor(color), sprite ? sprite->outerUV() : Vector4(0, 0, 1, 1));
}

}  // namespace corvid
