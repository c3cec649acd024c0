#pragma once
// MiniMapScreenShot: the authoring camera that makes map pictures. It sits on
// an orthographic camera, centres it over a square map of Size world units
// (plus Margin) and names the pictures "MiniMap-{scene}-{w}x{h}.png" under
// the data folder followed by FolderPath. TakeSnapshot hides the map's
// "Npcs" (the child of this object's grandparent) and renders the camera
// into a picture of GetResolution() pixels. Main thread only.
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/math/vector_int.h"
#include "platform/core/object.h"

namespace corvid {

class MiniMapScreenShot : public Component {
 public:
  // Shared by all instances; starts with "/" and ends with "Content/Art/SnapShots/".
  static std::string _folderPath;

  int msaa = 1;  // kept for the capture; the software rasteriser takes one sample
  std::vector<std::string> Resolutions{"4096", "2048", "1024", "512", "256"};
  int CurrentResolution = 1;
  Handle<SceneObject> Target;
  int Size = 0;
  int Margin = 0;

  static const std::string& FolderPath() { return _folderPath; }
  static void SetFolderPath(std::string path) { _folderPath = std::move(path); }
  std::string SnapshotName(int width, int height) const;
  std::string GetFullFolderPath() const;
  // 4096, 2048, 1024, 512, 256 for indices 0 to 4; 2048 for any other.
  Vector2Int GetResolution() const;
  void CenterBounds();
  void SetMiniMap() { CenterBounds(); }
  // Returns the picture's path; "" (with an error logged) when there is no
  // camera or the file cannot be written.
  std::string TakeSnapshot();
};

}  // namespace corvid
