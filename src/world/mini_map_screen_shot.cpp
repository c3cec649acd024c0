/*
 * Renders a map seen from above into a PNG file. CenterBounds frames the camera from Size and
 * Margin, and TakeSnapshot does not call it, so the framing must be set beforehand. TakeSnapshot
 * then draws into a texture of its own and builds the file's path from GetFullFolderPath and
 * SnapshotName.
 */
#include "world/mini_map_screen_shot.h"

#include "platform/app/application.h"
#include "platform/render/camera.h"
#include "platform/core/engine_loop.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/render/texture2d.h"

namespace corvid {

// Both outer slashes matter, because data path, folder and file name are joined by plain
// concatenation.
std::string MiniMapScreenShot::_folderPath = "/Content/Art/SnapShots/";

std::string MiniMapScreenShot::SnapshotName(int width, int height) const {
  const EngineLoop* engine = EngineLoop::Current();
  const std::string scene = engine ? engine->ActiveSceneName() : std::string();
  return "MiniMap-" + scene + "-" + std::to_string(width) + "x" + std::to_string(height) + ".png";
}

std::string MiniMapScreenShot::GetFullFolderPath() const { return Application::DataPath() + FolderPath(); }

Vector2Int MiniMapScreenShot::GetResolution() const {
  static constexpr int kSides[] = {4096, 2048, 1024, 512, 256};
  const int s = CurrentResolution >= 0 && CurrentResolution < 5 ? kSides[CurrentResolution] : 2048;
  return {s, s};
}

// Size 200 with Margin 5 gives a centre of 100 + 0.5 = 100.5 and an orthographic size of 100 + 5 =
// 105.
void MiniMapScreenShot::CenterBounds() {
  const float c = float(Size) * 0.5f + 0.5f;
  GetTransform()->SetLocalPosition(Vector3(c, c, -10));
  if (Camera* cam = GetComponent<Camera>()) cam->orthographicSize = float(Size) * 0.5f + float(Margin);
}

std::string MiniMapScreenShot::TakeSnapshot() {
  if (SceneObject* parent = GetSceneObject()->Parent()) {
    if (SceneObject* grand = parent->Parent()) {
      if (Transform* npcs = grand->GetTransform()->Find("Npcs")) npcs->GetSceneObject()->SetActive(false);
    }
  }
  Camera* cam = GetComponent<Camera>();
  if (!cam) {
    Log::Error("MiniMapScreenShot: no camera on " + Name());
    return {};
  }
  const Vector2Int res = GetResolution();
  RenderTexture target(res.x, res.y, 24, "MiniMapSnapshot");
  // The target is a local, so the camera must get its former texture back before this function
  // returns.
  Handle<RenderTexture> previous = cam->targetTexture;
  cam->targetTexture = &target;
  cam->Render();
  cam->targetTexture = previous;
  const std::string path = GetFullFolderPath() + SnapshotName(res.x, res.y);
  try {
    WritePngFile(path, target.Pixels());
  } catch (const PngError& e) {
    Log::Error(std::string("MiniMapScreenShot: ") + e.what());
    return {};
  }
  return path;
}

}  // namespace corvid
