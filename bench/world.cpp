// The world view's hot paths.
//  - Generating a 512 x 512 map against sampling the same two libnoise modules
//    at the same cells alone (the generator's own work is the difference).
//    Goal: ratio <= 1.2 (printed as the "ratio" counter of the generation).
//  - Rebuilding the mini-map mesh with 500 icons. Goal: <= 50 us, 0 heap
//    allocations once warm (counted by replacing operator new).
//  - Rasterising the mini-map rectangle at 512 x 512. Goal: <= 5 ms.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

#include "platform/core/engine_loop.h"
#include "platform/render/rasterizer.h"
#include "platform/core/scene_object.h"
#include "platform/render/texture2d.h"
#include "platform/render/tilemap.h"
#include "platform/ui/rect_transform.h"
#include "world/mini_map.h"
#include "world/random_map.h"

#include "heap_count.h"

using namespace corvid;

namespace {

// Times map generation and the mini-map with Google Benchmark on scenes built in code. MakeMap and
// MakeMiniMap build the fixtures, and each benchmark creates its EngineLoop before calling one of
// them, outside the timed loop. Generation is weighed against NoiseOnly, which repeats the noise
// sampling with the same RandomMap settings, so a setting changed in MakeMap reaches both sides.
// The two mini-map cases split the work: one rebuilds the mesh on every pass, the other builds it
// once and then only draws.
constexpr int kSide = 512;

RandomMap* MakeMap() {
  SceneObject* root = SceneObject::Create("Bench");
  SceneObject* grid = SceneObject::Create("Grid");
  grid->GetTransform()->SetParent(root->GetTransform());
  for (const char* name : {"Terrain", "Plant", "Rock"}) {
    SceneObject* layer = SceneObject::Create(name);
    layer->GetTransform()->SetParent(grid->GetTransform());
    layer->AddComponent<Tilemap>();
  }
  auto* rm = grid->AddComponent<RandomMap>();
  rm->Width = rm->Height = kSide;
  // Fixed seeds keep the work the same from run to run. ObSeed must not be 0: NoiseOnly multiplies
  // it by 1, 2 or 3, and zero would make the three object noises one.
  rm->Seed = 7;
  rm->ObSeed = 1;
  rm->Frequency = 0.04;
  rm->Lacunarity = 2;
  rm->Persistence = 0.5;
  rm->ObFrequency = 0.35;
  rm->ObLacunarity = 2;
  rm->ObPersistence = 0.5;
  rm->ThresholdRiver = 0.35f;
  rm->ThresholdGrass = 0.75f;
  rm->PlantThreshold = 0.7f;
  rm->GrassRockThreshold = 0.8f;
  rm->EarthRockThreshold = 0.75f;
  for (auto* t : {&rm->EarthTile, &rm->RiverTile, &rm->GrassTile, &rm->PlantTile, &rm->RockTile})
    *t = std::make_shared<Tile>();
  return rm;
}

// The noise alone: the two modules configured as the generator does, sampled
// at the cells and with the seeds the generator samples them.
double NoiseOnly(RandomMap& rm) {
  noise::module::Perlin terrain, object;
  for (auto [p, seed, oct, lac, freq, pers] :
       {std::tuple{&terrain, rm.Seed, rm.OctaveCount, rm.Lacunarity, rm.Frequency, rm.Persistence},
        std::tuple{&object, rm.ObSeed, rm.ObOctaveCount, rm.ObLacunarity, rm.ObFrequency, rm.ObPersistence}}) {
    p->SetSeed(seed);
    p->SetNoiseQuality(noise::QUALITY_FAST);
    p->SetOctaveCount(oct);
    p->SetLacunarity(lac);
    p->SetFrequency(freq);
    p->SetPersistence(pers);
  }
  // Maps noise from about -1..1 to 0..0.999, so 0 becomes 0.5. The clamp is needed because Perlin
  // output can overshoot: -1.2 would give -0.1 and becomes 0.
  auto unit = [](double v) { return std::clamp((v + 1) * 0.5, 0.0, 0.999); };
  auto ob = [&](int f, int x, int y) {
    // One module serves three object noises, so it is reseeded before every sample; this replaces
    // the seed set in the loop above.
    object.SetSeed(f * rm.ObSeed);
    return unit(object.GetValue(x, 0, y));
  };
  double sum = 0;
  for (int y = 0; y < rm.Height; ++y)
    for (int x = 0; x < rm.Width; ++x) {
      const double t = unit(terrain.GetValue(x, 0, y));
      sum += t;
      // The thresholds decide how many object samples a cell costs. With MakeMap's values, 0.2 is
      // river and takes none, while 0.5 takes two; from ThresholdGrass up to ThresholdEarth a cell
      // takes one, and above that none.
      if (t < rm.ThresholdRiver) continue;
      if (t < rm.ThresholdGrass) sum += ob(1, x, y) + ob(2, x, y);
      else if (t < rm.ThresholdEarth) sum += ob(3, x, y);
    }
  return sum;
}

double SecondsOf(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

static void GenerateMap512(benchmark::State& state) {
  EngineLoop engine;
  RandomMap* rm = MakeMap();
  double generate = 0, noise_only = 0;
  for (auto _ : state) {
    generate += SecondsOf([&] { benchmark::DoNotOptimize(rm->FillLayers()); });
    // The noise run is kept out of the reported time, but SecondsOf has its own clock and still
    // measures it. Running both in each iteration exposes them to the same machine conditions.
    state.PauseTiming();
    noise_only += SecondsOf([&] { benchmark::DoNotOptimize(NoiseOnly(*rm)); });
    state.ResumeTiming();
  }
  state.counters["noise_ms"] = noise_only / double(state.iterations()) * 1e3;
  // Both totals cover the same iterations, so the count cancels out: 0.6 s against 0.5 s gives
  // 1.2.
  state.counters["ratio"] = generate / noise_only;
}
BENCHMARK(GenerateMap512)->Unit(benchmark::kMillisecond)->MinTime(2.0);

static void NoiseOnly512(benchmark::State& state) {
  EngineLoop engine;
  RandomMap* rm = MakeMap();
  for (auto _ : state) benchmark::DoNotOptimize(NoiseOnly(*rm));
}
BENCHMARK(NoiseOnly512)->Unit(benchmark::kMillisecond);

namespace {
MiniMap* MakeMiniMap(int icons) {
  SceneObject* o = SceneObject::Create("MiniMap");
  o->AddComponent<RectTransform>()->sizeDelta = Vector2(512, 512);
  auto* image = o->AddComponent<MiniMapImage>();
  Image atlas(96, 96, Color32(255, 0, 0, 255));
  image->sprite = std::make_shared<Sprite>(std::make_shared<Texture2D>("atlas", std::move(atlas)));
  auto* map = o->AddComponent<MiniMap>();
  map->SetMapWidthHeight(512, 512);
  map->SetUI2RealScale(128);
  map->SetPlayerPos({256, 256, 0});
  map->UpdateMapUV();
  // Every icon gets its own name, and its position falls between 200 and 311 on both axes, around
  // the player at 256. Icon 3 lands at 311, 249. Positions repeat after 112 icons, so 500 icons
  // overlap.
  for (int i = 0; i < icons; ++i)
    map->UpdateIcon("npc" + std::to_string(i), Vector3(200 + (i * 37) % 112, 200 + (i * 91) % 112, 0), 4, i % 9, {});
  map->SetDirty();
  return map;
}
}  // namespace

static void MiniMapMesh500Icons(benchmark::State& state) {
  EngineLoop engine;
  MiniMap* map = MakeMiniMap(500);
  MiniMapImage* image = map->MinimapImage.Get();
  // Warm-up rebuilds let the buffers grow before the allocation count is read; otherwise that
  // first growth would show up in allocs/iter.
  for (int i = 0; i < 10; ++i) image->UpdateGeometry();
  const long before = g_allocations.load();
  for (auto _ : state) {
    image->UpdateGeometry();
    benchmark::DoNotOptimize(image->Mesh().Vertices().data());
  }
  // Kept as a fraction so that rare allocations still show: 5 over 1000 iterations gives 0.005,
  // not 0.
  state.counters["allocs/iter"] = double(g_allocations.load() - before) / double(state.iterations());
  state.counters["vertices"] = image->Mesh().CurrentVertCount();
}
BENCHMARK(MiniMapMesh500Icons)->Unit(benchmark::kMicrosecond);

static void RasterizeMiniMap512(benchmark::State& state) {
  EngineLoop engine;
  MiniMap* map = MakeMiniMap(500);
  MiniMapImage* image = map->MinimapImage.Get();
  Image picture(1024, 1024, Color32(30, 120, 40, 255));
  Texture2D mapTexture("map", std::move(picture));
  map->SetMapTexture(&mapTexture);
  // Built once, after the map texture is set, so that the loop times drawing alone. The loop does
  // not clear the output between passes.
  image->UpdateGeometry();
  Image out(512, 512);
  Rasterizer r(out);
  for (auto _ : state) {
    image->Draw(r, Rect(0, 0, 512, 512));
    benchmark::DoNotOptimize(out.rgba.data());
  }
}
BENCHMARK(RasterizeMiniMap512)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
