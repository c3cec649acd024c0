// Asset bundle files: any bytes are either refused when the bundle is opened
// or give assets that load (object templates instantiate, pictures decode) or
// are refused one by one with a log line; unloading destroys what was made.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/core/engine_loop.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/io/asset_bundle.h"
#include "platform/io/text_asset.h"
#include "platform/media/audio.h"
#include "platform/render/texture2d.h"

using namespace corvid;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzz::ScratchDir() + "/fuzz.bundle";
  fuzz::WriteBytes(path, std::string_view(reinterpret_cast<const char*>(data), size));
  EngineLoop engine;
  auto bundle = AssetBundle::LoadFromFile(path);
  if (!bundle) return 0;
  for (const std::string& name : bundle->GetAllAssetNames()) {
    Object* asset = bundle->LoadAsset(name);
    if (auto* t = dynamic_cast<ObjectTemplate*>(asset)) {
      if (SceneObject* o = t->Instantiate()) Object::DestroyImmediate(o);
    } else if (auto* texture = dynamic_cast<Texture2D*>(asset)) {
      (void)texture->Pixels();
    } else if (auto* clip = dynamic_cast<AudioClip*>(asset)) {
      (void)clip->length();
    } else if (auto* text = dynamic_cast<TextAsset*>(asset)) {
      (void)text->Text();
    }
  }
  bundle->Unload(true);
  return 0;
}
