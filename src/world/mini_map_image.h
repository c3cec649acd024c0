#pragma once
// MiniMapImage: the mini-map's graphic, one mesh for the map picture and its
// icons. Its mesh is the background quad over the whole rectangle, then one
// quad per icon whose centre lies inside it, in the order the icons were
// added. Vertices sit at ((x - 0.5) × width, (y - 0.5) × height) from the
// rectangle's centre for a normalised (x, y); the first coordinate is (x, y),
// the second is zero on the map and 0.5 + 0.5 × the atlas coordinate on an
// icon, which is how the mini-map material tells icons from the map. The
// rebuild reuses its buffers: no allocation once warm.
//
// An image graphic of the UI toolkit whose mesh generation is replaced. The
// map picture is the material's "_MainTex" with "_MainTex_ST"; the icon atlas
// is the image's own `sprite`. Draw rasterises the mesh as that material
// would. Icons are shared with the MiniMap that made them. Main thread only;
// the icon table is locked while the mesh is built.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/component.h"
#include "platform/render/material.h"
#include "platform/math/color.h"
#include "platform/math/rect.h"
#include "platform/math/vector2.h"
#include "platform/render/mesh.h"
#include "platform/ui/graphic.h"

namespace corvid {

class Rasterizer;
class RectTransform;
class Texture2D;

class MiniMapImage : public UIImage {
 public:
  // Positions in rectangle-normalised units: (0, 0) lower-left, (1, 1) upper-right.
  struct Icon {
    Vector2 PosCenter;
    Vector2 LBPos, LTPos, RTPos, RBPos;
    float Angle = 0;
    Vector2 UVLeftBottom;
    Vector2 UVWidthLength;
  };

  std::shared_ptr<Material> material;

  // Adds the pair unless the key is there already (the old entry stays).
  void AddIcon(const std::string& key, std::shared_ptr<Icon> icon);
  void RemoveIcon(const std::string& key);
  size_t IconCount() const { return order_.size(); }
  bool HasIcon(const std::string& key) const { return index_.count(key) != 0; }

  // The rectangle's size in UI units (its RectTransform; 100 x 100 without one).
  Vector2 RectSize() const;

  // The UI toolkit's rebuild marks; UpdateGeometry regenerates the kept mesh
  // (every LateUpdate while marked).
  void SetVerticesDirty() { vertices_dirty_ = true; }
  void SetAllDirty() { vertices_dirty_ = material_dirty_ = true; }
  bool VerticesDirty() const { return vertices_dirty_; }
  void UpdateGeometry();
  const VertexHelper& Mesh() const { return mesh_; }
  // The icon atlas (the sprite's texture), or none.
  const Texture2D* Atlas() const;

  // Rasterises the current mesh into `pixels` (the rectangle's place in the picture).
  void Draw(Rasterizer& r, const Rect& pixels) const override;

 protected:
  void OnPopulateMesh(VertexHelper& vh) const override;
  void Awake() override;
  void LateUpdate() override;

 private:
  void AddQuad(VertexHelper& vh, const Vector2 (&corners)[4], const Vector2 (&atlas)[4], bool icon,
               Vector2 size) const;

  mutable std::mutex lock_;
  std::vector<std::pair<std::string, std::shared_ptr<Icon>>> order_;
  std::unordered_map<std::string, size_t> index_;
  VertexHelper mesh_;
  bool vertices_dirty_ = true;
  bool material_dirty_ = true;
};

}  // namespace corvid
