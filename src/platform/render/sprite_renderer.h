#pragma once
// SpriteRenderer: a picture in the world, a quad of `size` world units
// centred on its object, tinted by `color`; cameras draw sprites and tile
// layers together by sortingOrder. Without a sprite it draws a flat quad of
// its colour (markers, selection frames). Main thread only.
#include <memory>

#include "platform/core/component.h"
#include "platform/math/color.h"
#include "platform/math/vector2.h"

namespace corvid {

class Texture2D;

class SpriteRenderer : public Component {
 public:
  std::shared_ptr<Texture2D> sprite;
  Color color{1, 1, 1, 1};
  Vector2 size{1, 1};
  int sortingOrder = 0;
};

}  // namespace corvid
