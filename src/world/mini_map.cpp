/*
 * Turns world positions into what the image can draw: the part of the map picture to show and one
 * quad for each icon. Most setters only store values. UpdateMapUV then writes the visible window
 * to the material, while SetDirty converts the stored icon data to quads and asks for a mesh
 * rebuild. Both divide by the map and window sizes, so those are set first. After the player
 * moves, a radar needs both calls, since the window and the icons' places in it shift together.
 */
#include "world/mini_map.h"

#include <cmath>

#include "platform/core/scene_object.h"
#include "platform/render/texture2d.h"
#include "resources/asset_request.h"
#include "resources/resource_manager.h"

namespace corvid {

void MiniMap::Awake() { MinimapImage = GetComponent<MiniMapImage>(); }

void MiniMap::OnDestroy() {
  if (map_request_) ResourceManager::UnloadAsset(map_request_);
  map_request_.reset();
}

float MiniMap::uiMapWidth() const {
  const MiniMapImage* img = MinimapImage.Get();
  return img ? img->RectSize().x : 100.0f;
}
float MiniMap::uiMapHeight() const {
  const MiniMapImage* img = MinimapImage.Get();
  return img ? img->RectSize().y : 100.0f;
}
// Follows the rectangle's shape, so a world unit is equally long on both axes: a window 100 wide
// on a 200 by 100 rectangle is 50 high.
float MiniMap::uiMapToRealHeight() const { return uiMapToRealWidth * uiMapHeight() / uiMapWidth(); }

Vector2 MiniMap::imgMapLB() const {
  const float w = uiMapToRealWidth, h = uiMapToRealHeight();
  const Vector3 p = playerPos;
  Vector2 lb;
  // The far edge is tested before the near one. With a map 200 wide and a window of 50, a player
  // at 190 gives 150, at 10 gives 0 and at 100 gives 75.
  if (p.x + w / 2 > mapWidth) lb.x = mapWidth - w;
  else if (p.x - w / 2 < 0) lb.x = 0;
  else lb.x = p.x - w / 2;
  if (p.y + h / 2 > mapHeight) lb.y = mapHeight - h;
  else if (p.y - h / 2 < 0) lb.y = 0;
  else lb.y = p.y - h / 2;
  return lb;
}

void MiniMap::SetMapTexture(const std::string& path) {
  // The old request is kept until the material points at the new picture, and only then released.
  std::shared_ptr<AssetRequest> previous = std::move(map_request_);
  map_request_ = ResourceManager::LoadAsset(path, AssetType::Texture2D);
  SetMapTexture(map_request_ ? dynamic_cast<const Texture2D*>(map_request_->asset()) : nullptr);
  if (previous) ResourceManager::UnloadAsset(previous);
}

void MiniMap::SetMapTexture(const Texture2D* texture) {
  MiniMapImage* img = MinimapImage.Get();
  if (!img) return;
  if (!img->material) img->material = Material::Create("UI/MiniMap");
  img->material->SetTexture("_MainTex", texture);
  img->SetAllDirty();
}

void MiniMap::SetIconAtlas(const std::string& path) {
  MiniMapImage* img = MinimapImage.Get();
  if (!img) return;
  // A failed load warns once (naming the path); the icons fall back to squares.
  if (!img->SetSpritePath(path)) img->sprite.reset();
  playerChaned = true;  // every icon's rectangle is read again at the next refresh
  img->SetAllDirty();
}

void MiniMap::SetIconRect(int iconIdx, float x, float y, float width, float height) {
  // The upper bound keeps a stray index from growing the vector to a huge size.
  if (iconIdx < 0 || iconIdx > 4096) return;
  if (size_t(iconIdx) >= IconRects.size()) IconRects.resize(size_t(iconIdx) + 1);
  IconRects[size_t(iconIdx)] = Rect(x, y, width, height);
  playerChaned = true;
}

void MiniMap::SetMapWidthHeight(float width, float height) {
  mapWidth = width;
  mapHeight = height;
}

void MiniMap::SetUI2RealScale(float widthScale) {
  uiMapToRealWidth = widthScale;
  // The share of the map that is visible: 50 of 200 units gives 0.25. The height derives from the
  // width stored just above, and from the rectangle's shape, so a resized rectangle needs another
  // call.
  uvScale = Vector2(widthScale / mapWidth, uiMapToRealHeight() / mapHeight);
}

void MiniMap::SetOriginMapCenter(Vector3 mapCenter) { originMapCenter = mapCenter; }

void MiniMap::SetPlayerPos(Vector3 pos) {
  playerPos = pos;
  playerChaned = true;
}

Vector4 MiniMap::MapUV() const {
  const Vector2 lb = imgMapLB();
  const float w = uiMapToRealWidth, h = uiMapToRealHeight();
  // Window centre less half the visible share. With the window at 75, 50 wide on a map of 200,
  // this is 0.5 - 0.125 = 0.375, the same as 75 / 200.
  const float ox = (lb.x + w / 2) / mapWidth - uvScale.x / 2;
  const float oy = (lb.y + h / 2) / mapHeight - uvScale.y / 2;
  return {uvScale.x, uvScale.y, ox, oy};
}

void MiniMap::UpdateMapUV() {
  MiniMapImage* img = MinimapImage.Get();
  if (!img) return;
  if (!img->material) img->material = Material::Create("UI/MiniMap");
  // The image reads this vector each time it draws, so scrolling the picture needs no mesh
  // rebuild.
  img->material->SetVector("_MainTex_ST", MapUV());
}

Vector2 MiniMap::IconPosition(Vector3 pos) const {
  switch (Type) {
    case MapType::Map:
      // A position equal to originMapCenter lands on (0, 0), the lower-left corner of the
      // rectangle.
      return {(pos.x - originMapCenter.x) / mapWidth, (pos.y - originMapCenter.y) / mapHeight};
    case MapType::Radar: {
      const Vector2 lb = imgMapLB();
      return {(pos.x - lb.x) / uiMapToRealWidth, (pos.y - lb.y) / uiMapToRealHeight()};
    }
  }
  return {1, 1};
}

void MiniMap::UpdateIcon(const std::string& rid, Vector3 pos, float radius, int iconIdx, Vector3 dir) {
  // Creates the entry on first use. A later call keeps its Icon, and nothing reaches the quad
  // until SetDirty runs.
  MinimapIconData& d = iconDataDict[rid];
  d.Pos = pos;
  d.Radius = radius;
  d.Dir = dir;
  d.IconIdx = iconIdx;
  d.IsDirty = true;
}

void MiniMap::RemoveIcon(const std::string& rid, bool isUpdateVertices) {
  if (iconDataDict.erase(rid) != 0) {
    if (MiniMapImage* img = MinimapImage.Get()) img->RemoveIcon(rid);
  }
  if (isUpdateVertices) {
    if (MiniMapImage* img = MinimapImage.Get()) img->SetVerticesDirty();
  }
}

void MiniMap::ClearAllIcons() {
  if (MiniMapImage* img = MinimapImage.Get())
    for (const auto& [rid, data] : iconDataDict) img->RemoveIcon(rid);
  iconDataDict.clear();
}

void MiniMap::RefreshIcon(const std::string& rid, MinimapIconData& d) {
  const Vector2 c = IconPosition(d.Pos);
  // Radius ends up as the full width of the icon: 10 in a window of 100 gives r = 0.05, a quad 0.1
  // of the rectangle wide.
  const float r = d.Radius / uiMapToRealWidth * 0.5f;
  Vector2 corners[4] = {{c.x - r, c.y - r}, {c.x - r, c.y + r}, {c.x + r, c.y + r}, {c.x + r, c.y - r}};
  // The refresh turns icons by 0 degrees: the corners stay axis-aligned.
  const float aspect = uiMapWidth() / uiMapHeight();
  // Normalised units differ in length per axis. On a 200 by 100 rectangle, 0.05 across is 10
  // units, so the half height becomes 0.05 * 2 = 0.1, also 10.
  for (Vector2& p : corners) p.y = c.y + (p.y - c.y) * aspect;
  if (!d.Icon) d.Icon = std::make_shared<MiniMapImage::Icon>();
  // The image holds this same object, so writing into it updates an icon that was added earlier.
  MiniMapImage::Icon& icon = *d.Icon;
  icon.PosCenter = c;
  icon.LBPos = corners[0];
  icon.LTPos = corners[1];
  icon.RTPos = corners[2];
  icon.RBPos = corners[3];
  icon.Angle = 0;
  // An atlas of no cells would divide by zero; it reads as one cell.
  const int n = IconNum > 0 ? IconNum : 1;
  // Cells count from the left, then row by row: index 5 with n = 3 is column 2, row 1, at (2/3,
  // 1/3).
  const int column = d.IconIdx % n;
  const int row = d.IconIdx / n;
  icon.UVLeftBottom = Vector2(float(column) / float(n), float(row) / float(n));
  icon.UVWidthLength = Vector2(1.0f / float(n), 1.0f / float(n));
  // A rectangle given for the kind, in the atlas's pixels, rows from the top.
  const MiniMapImage* img = MinimapImage.Get();
  const Texture2D* atlas = img ? img->Atlas() : nullptr;
  if (atlas && d.IconIdx >= 0 && size_t(d.IconIdx) < IconRects.size() && atlas->Width() > 0 && atlas->Height() > 0) {
    const Rect& q = IconRects[size_t(d.IconIdx)];
    const float w = float(atlas->Width()), h = float(atlas->Height());
    if (q.width > 0 && q.height > 0) {
      // Flips from rows counted downwards to v counted upwards: a rectangle 16 high at y = 0 in an
      // atlas 64 high starts at v = 0.75.
      icon.UVLeftBottom = Vector2(q.x / w, 1 - (q.y + q.height) / h);
      icon.UVWidthLength = Vector2(q.width / w, q.height / h);
    }
  }
  if (MiniMapImage* image = MinimapImage.Get()) image->AddIcon(rid, d.Icon);
  d.IsDirty = false;
}

void MiniMap::SetDirty() {
  // The flag is cleared only after the loop, because every entry has to see it.
  for (auto& [rid, data] : iconDataDict)
    if (data.IsDirty || playerChaned) RefreshIcon(rid, data);
  playerChaned = false;
  if (MiniMapImage* img = MinimapImage.Get()) img->SetVerticesDirty();
}

}  // namespace corvid
