#pragma once
// UI graphics: Sprite (a part of a texture), Graphic (a coloured UI element
// that builds its own mesh in its RectTransform's local space, pivot at the
// origin) and Image (a sprite stretched over the rectangle, or a flat quad of
// its colour without one; scenes name it "Image", and the C++ name keeps
// it apart from the engine's RGBA image). Graphics with raycastTarget take pointer input.
// Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/core/component.h"
#include "platform/math/color.h"
#include "platform/math/rect.h"
#include "platform/math/vector4.h"
#include "platform/render/mesh.h"
#include "platform/core/object.h"

namespace corvid {

class Rasterizer;
class Texture2D;

class Sprite : public Object {
 public:
  // `rect` in texture pixels (y up); the whole texture when empty.
  Sprite(std::shared_ptr<Texture2D> texture, Rect rect = {}, std::string name = "Sprite");
  const std::shared_ptr<Texture2D>& texture() const { return texture_; }
  const Rect& rect() const { return rect_; }
  // The sprite's part of the texture as (x0, y0, x1, y1) in 0..1.
  Vector4 outerUV() const;

 private:
  std::shared_ptr<Texture2D> texture_;
  Rect rect_;
};

class Graphic : public Component {
 public:
  Color color{1, 1, 1, 1};
  bool raycastTarget = true;

  // The element's mesh in its RectTransform's local space.
  void Rebuild(VertexHelper& vh) const;
  // The texture the mesh samples (none: its colour alone).
  virtual const Texture2D* mainTexture() const { return nullptr; }
  // Draws the element into a picture, its rectangle at `pixels` (the
  // element's world rectangle); a graphic with its own look overrides it.
  virtual void Draw(Rasterizer& r, const Rect& pixels) const;

 protected:
  virtual void OnPopulateMesh(VertexHelper& vh) const;
};

// Clips the drawing and the pointer input of everything below it to its rectangle.
class RectMask2D : public Component {};

class UIImage : public Graphic {
 public:
  std::shared_ptr<Sprite> sprite;
  bool preserveAspect = false;
  const Texture2D* mainTexture() const override;

  // The asset path the sprite was set from ("" when it was set otherwise).
  const std::string& spritePath() const { return sprite_path_; }
  // The whole texture under `path` (relative to the media root, as loads
  // take it) becomes the sprite; "" clears it. False, with a warning naming
  // the path, when no texture is there (the sprite stays as it was).
  bool SetSpritePath(const std::string& path);

  // Reads a texture by asset path; the resource manager installs it. Without
  // one no sprite path loads.
  using TextureLoader = std::function<std::shared_ptr<Texture2D>(const std::string& path)>;
  static void SetTextureLoader(TextureLoader loader);

 protected:
  void OnPopulateMesh(VertexHelper& vh) const override;

 private:
  std::string sprite_path_;
};

}  // namespace corvid
