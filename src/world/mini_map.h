#pragma once
// MiniMap: the map picture and its icons in one UI rectangle, in radar mode
// (a window of uiMapToRealWidth world units around the player that stops at
// the map's edges and scrolls the picture under it) or whole-map mode. Icons
// come from a square atlas of IconNum × IconNum cells (rows from the bottom)
// and are recomputed by SetDirty: the dirty ones, or all after the player
// moved; the image draws them at its next rebuild. Icon quads are corrected
// for the rectangle's aspect so they are square on screen.
//
// World positions are the x and y of a 3-vector; the map spans (0, 0) to
// (mapWidth, mapHeight). Lives on the object of its MiniMapImage. Main thread only.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/component.h"
#include "platform/math/vector2.h"
#include "platform/math/vector3.h"
#include "platform/math/vector4.h"
#include "platform/core/object.h"
#include "platform/math/rect.h"
#include "world/mini_map_image.h"

namespace corvid {

class AssetRequest;

enum class MapType { Radar = 0, Map = 1 };

struct MinimapIconData {
  Vector3 Pos;
  float Radius = 0;
  Vector3 Dir;
  int IconIdx = 0;
  bool IsDirty = true;
  std::shared_ptr<MiniMapImage::Icon> Icon;
};

class MiniMap : public Component {
 public:
  int IconNum = 3;
  MapType Type = MapType::Radar;
  Handle<MiniMapImage> MinimapImage;
  Vector3 originMapCenter;
  Vector3 playerPos;
  float uiMapToRealWidth = 1;
  float mapWidth = 1, mapHeight = 1;
  Vector2 uvScale{1, 1};
  bool playerChaned = false;
  std::unordered_map<std::string, MinimapIconData> iconDataDict;
  // The picture of each icon kind (IconIdx): a rectangle of the atlas in its
  // pixels (x from the left, y from the top, width, height). A kind without
  // one, or with an empty one, takes its cell of the IconNum x IconNum grid.
  std::vector<Rect> IconRects;

  // Loads a Texture2D through the resource manager as the material's
  // "_MainTex" (anything else clears it) and marks the graphic for rebuild.
  void SetMapTexture(const std::string& path);
  // The same with a texture at hand (tools); null clears it.
  void SetMapTexture(const Texture2D* texture);
  // The icon atlas (the image's sprite) by asset path; a path that yields no
  // picture is one warning and the icons are drawn as plain squares.
  void SetIconAtlas(const std::string& path);
  // The rectangle of the atlas that icons of kind `iconIdx` show.
  void SetIconRect(int iconIdx, float x, float y, float width, float height);
  void SetMapWidthHeight(float width, float height);
  // Call after SetMapWidthHeight.
  void SetUI2RealScale(float widthScale);
  void SetOriginMapCenter(Vector3 mapCenter);
  void SetPlayerPos(Vector3 pos);
  void UpdateMapUV();
  void UpdateIcon(const std::string& rid, Vector3 pos, float radius, int iconIdx, Vector3 dir);
  void RemoveIcon(const std::string& rid, bool isUpdateVertices);
  void ClearAllIcons();
  void SetDirty();

  // Derived from the image's current rectangle.
  float uiMapWidth() const;
  float uiMapHeight() const;
  float uiMapToRealHeight() const;
  Vector2 imgMapLB() const;
  // (scale x, scale y, offset x, offset y) of the map picture.
  Vector4 MapUV() const;
  // The icon centre in rectangle-normalised units for a world position.
  Vector2 IconPosition(Vector3 pos) const;
  // Recomputes one icon's quad and offers it to the image.
  void RefreshIcon(const std::string& rid, MinimapIconData& data);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  std::shared_ptr<AssetRequest> map_request_;
};

}  // namespace corvid
