#pragma once
// A picture of the UI as it stands: every active element, canvases in their
// sorting order and elements in hierarchy order within them, drawn by the
// software rasteriser — graphics with their meshes and textures, labels
// with their text (FreeType), sliders and buttons without a graphic as
// plain boxes. This is how a person looks at a screen here. Main thread.
#include <string>

#include "platform/render/image.h"

namespace corvid {

class UISnapshot {
 public:
  // The UI of the current scene at the screen's size (the UI is laid out in
  // screen pixels), over a dark background.
  static Image Capture();
  // Capture, written as a PNG (beside its destination, then renamed).
  static void WriteFile(const std::string& path);
};

}  // namespace corvid
