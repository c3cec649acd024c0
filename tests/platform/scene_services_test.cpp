// The engine's scene services as templates carry them: animation players,
// particle systems, colliders, materials and the one-shot audio record.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/media/animator.h"
#include "platform/media/audio.h"
#include "platform/physics/collider.h"
#include "platform/core/engine_loop.h"
#include "platform/render/material.h"
#include "platform/render/particle_system.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"
#include "platform/render/texture2d.h"

namespace corvid {
namespace {

// Builds its objects from JSON, so each test also covers how a component's "fields" are read.
// Nothing moves until the test calls engine.Step, which keeps the clocks exact.
class SceneServicesTest : public ::testing::Test {
 protected:
  // Lets a SceneFormatError pass through to the caller, which the test of malformed animator forms
  // depends on.
  SceneObject* Make(const char* json) { return ObjectTemplate::FromJson(json, "t.json")->Instantiate(); }
  EngineLoop engine;
};

// Base names its default state, Face leaves it out. Blink has length 0.5 and speed 2, so one pass
// takes 0.25 s.
constexpr const char* kHero = R"({"name": "Hero", "components": [
  {"type": "Animator", "fields": {"layers": [
    {"name": "Base", "defaultState": "idle", "states": [
      {"name": "idle", "length": 1, "loop": true},
      {"name": "attack", "length": 2}]},
    {"name": "Face", "states": [{"name": "blink", "length": 0.5, "speed": 2}]}]}}]})";

TEST_F(SceneServicesTest, AnimatorPlaysStatesByHashOnLayersAndRunsOnWithSpeed) {
  Animator* a = Make(kHero)->GetComponent<Animator>();
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->layerCount(), 2);
  EXPECT_EQ(a->GetLayerName(1), "Face");
  EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("idle"));  // the default state on waking
  EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(1).IsName("blink"));  // the first state without a default
  const int attack = Animator::StringToHash("attack");
  EXPECT_TRUE(a->HasState(0, attack));
  EXPECT_FALSE(a->HasState(1, attack));

  // Frozen at a time: speed 0 holds the pose that Evaluate(0) showed.
  a->Play(attack, 0, 0.25f);
  // Play sets the position and speed 0 then holds it. The step of 0.25 s below must leave it at
  // 0.25, and that step adds nothing to the blink layer either.
  a->SetSpeed(0);
  a->Evaluate(0);
  EXPECT_FLOAT_EQ(a->EvaluatedNormalizedTime(0), 0.25f);
  engine.Step(0.25);
  EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.25f);
  // Running: time advances by dt x speed / length, and keeps going past the end.
  a->SetSpeed(1);
  // Six steps are 1.5 s, or 0.75 of the 2 s state, on top of the 0.25 it started from: exactly
  // 1.0. A seventh adds 0.125. Attack does not loop, yet its time is neither clamped nor wrapped.
  // Blink has run for the same seven steps, 1.75 s, and reads 7.
  for (int i = 0; i < 6; ++i) engine.Step(0.25);
  AnimatorStateInfo info = a->GetCurrentAnimatorStateInfo(0);
  EXPECT_FLOAT_EQ(info.normalizedTime, 1.0f);
  EXPECT_FALSE(info.loop);
  EXPECT_FLOAT_EQ(info.length, 2.0f);
  engine.Step(0.25);
  EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 1.125f);
  EXPECT_FLOAT_EQ(a->EvaluatedNormalizedTime(0), 1.125f);
  // The state's own speed multiplies: blink (0.5 s, speed 2) is at 4 x time.
  EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(1).normalizedTime, 1.75f * 4);

  // Unknown states and layers change nothing; layer -1 finds the state's layer.
  a->Play(Animator::StringToHash("nope"), 0, 0);
  a->Play(attack, 7, 0);
  // Still attack, so neither the unknown hash nor layer 7 of a two-layer animator disturbed the
  // state.
  EXPECT_EQ(a->GetCurrentAnimatorStateInfo(0).shortNameHash, attack);
  a->Play("blink", -1, 0.1f);
  EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(1).normalizedTime, 0.1f);
  // A start time that is not a number becomes 0; kept as it is, it would spoil each later sum.
  a->Play("idle", 0, NAN);
  EXPECT_EQ(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.0f);
  // Negative and infinite steps are ignored rather than applied. The speed is 1 here, so an
  // accepted -1 would show up as a changed time.
  a->Evaluate(-1);
  a->Evaluate(INFINITY);
  EXPECT_EQ(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.0f);
  // Asking about a layer that does not exist gives an empty info with hash 0 instead of an error.
  EXPECT_EQ(a->GetCurrentAnimatorStateInfo(5).shortNameHash, 0);
}

// The forms fail for different reasons: a default state that is not in the list, a state without a
// name, and the unknown member "loops". Each message must still lead to the layer at fault.
TEST_F(SceneServicesTest, AnimatorFormErrorsNameThePlace) {
  const char* bad[] = {
      R"({"components": [{"type": "Animator", "fields": {"layers": [{"defaultState": "run", "states": [{"name": "idle"}]}]}}]})",
      R"({"components": [{"type": "Animator", "fields": {"layers": [{"states": [{"length": 1}]}]}}]})",
      R"({"components": [{"type": "Animator", "fields": {"layers": [{"states": [{"name": "a", "loops": true}]}]}}]})",
  };
  for (const char* json : bad) {
    try {
      Make(json);
      ADD_FAILURE() << json;
    } catch (const SceneFormatError& e) {
      EXPECT_NE(std::string(e.what()).find("components[0].fields.layers[0]"), std::string::npos) << e.what();
    }
  }
  // A failed instantiation leaves no partly built object among the engine's roots.
  EXPECT_TRUE(engine.Roots().empty());
}

TEST_F(SceneServicesTest, ParticleSystemsPlaySimulateAndReachTheirChildren) {
  SceneObject* fx = Make(R"({"name": "Fx",
    "components": [{"type": "ParticleSystem", "fields": {"duration": 2, "looping": false, "startLifetime": 1,
                                                           "rateOverTime": 10}}],
    "children": [{"name": "Sparks", "components": [{"type": "ParticleSystem",
                   "fields": {"duration": 1, "playOnAwake": false}}]}]})");
  auto* root = fx->GetComponent<ParticleSystem>();
  auto* child = fx->GetTransform()->GetChild(0)->GetSceneObject()->GetComponent<ParticleSystem>();
  ASSERT_TRUE(root && child);
  EXPECT_EQ(root->ChildSystems(), std::vector<ParticleSystem*>{child});
  EXPECT_TRUE(root->isPlaying());
  EXPECT_TRUE(child->isStopped());
  engine.Step(0.25);
  EXPECT_FLOAT_EQ(root->time(), 0.25f);
  // At 10 a second, 0.25 s gives 2.5 particles; only whole ones count.
  EXPECT_EQ(root->particleCount(), 2);

  // Simulate restarts, fast-forwards and pauses, the children too.
  root->Simulate(1.5f, true, true, false);
  EXPECT_TRUE(root->isPaused());
  EXPECT_TRUE(child->isPaused());
  EXPECT_FLOAT_EQ(root->time(), 1.5f);
  EXPECT_FLOAT_EQ(child->time(), 0.5f);  // a looping system of 1 s wraps
  // 1.5 s emit 15 particles, and the 5 born in the first half second have outlived their 1 s.
  EXPECT_EQ(root->particleCount(), 10);  // the last second's worth
  engine.Step(0.25);
  EXPECT_FLOAT_EQ(root->time(), 1.5f);  // paused: the clock holds
  // Play after a pause goes on from 1.5 and does not restart, so the next step reads 1.75.
  root->Play();
  engine.Step(0.25);
  EXPECT_FLOAT_EQ(root->time(), 1.75f);
  EXPECT_TRUE(root->isEmitting());

  // A one-shot system stops by itself once its last particle is gone.
  engine.Step(0.3);
  // The clock is at 2.05, past the duration of 2, so emission is over. The system still counts as
  // playing as long as particles are alive: isEmitting and isPlaying part here.
  EXPECT_FALSE(root->isEmitting());
  EXPECT_TRUE(root->isPlaying());
  for (int i = 0; i < 3; ++i) engine.Step(0.3);
  EXPECT_TRUE(root->isPlaying());  // 2.95 s: the last particles live until 3
  // Takes the clock to 3.05, past the end of a particle born at 2, and only then does the system
  // stop.
  engine.Step(0.1);
  EXPECT_TRUE(root->isStopped());
  EXPECT_EQ(root->particleCount(), 0);

  // A time that is not a number leaves the clock at 0 instead of spreading into it.
  root->Simulate(NAN, false, true, true);
  EXPECT_EQ(root->time(), 0.0f);
  // The child loops and so does not run out as the root did; it is stopped because Stop reaches
  // down to it.
  root->Stop();
  EXPECT_TRUE(child->isStopped());
}

// The object sits at x = 10 with scale 2, and each expected number follows from that. The box
// centre is (10, 0, 0) + 2 x (0, 1, 0) = (10, 2, 0) and its size doubles to (2, 4, 6). The sphere
// has world radius 1. The capsule has radius 1 and height 6, and direction 2 lays it along z, from
// -3 to 3.
TEST_F(SceneServicesTest, CollidersGiveWorldBoundsAndAnswerRayCasts) {
  SceneObject* o = Make(R"({"name": "Body", "position": [10, 0, 0], "scale": [2, 2, 2], "components": [
    {"type": "BoxCollider", "fields": {"center": [0, 1, 0], "size": [1, 2, 3]}},
    {"type": "SphereCollider", "fields": {"radius": 0.5, "isTrigger": true}},
    {"type": "CapsuleCollider", "fields": {"radius": 0.5, "height": 3, "direction": 2}}]})");
  auto* box = o->GetComponent<BoxCollider>();
  auto* sphere = o->GetComponent<SphereCollider>();
  auto* capsule = o->GetComponent<CapsuleCollider>();
  ASSERT_TRUE(box && sphere && capsule);
  EXPECT_TRUE(sphere->isTrigger);

  Bounds b = box->bounds();
  EXPECT_EQ(b.center, Vector3(10, 2, 0));
  EXPECT_EQ(b.size(), Vector3(2, 4, 6));
  EXPECT_EQ(sphere->bounds().size(), Vector3(2, 2, 2));
  EXPECT_EQ(capsule->bounds().size(), Vector3(2, 2, 6));

  RaycastHit hit;
  // From the left along +x: the box's face at x = 9.
  ASSERT_TRUE(box->Raycast(Ray({0, 2, 0}, {1, 0, 0}), hit, 100));
  EXPECT_NEAR(hit.distance, 9, 1e-5);
  EXPECT_NEAR(hit.normal.x, -1, 1e-5);
  EXPECT_EQ(hit.collider, box);
  // The face is 9 away, so a limit of 8.5 ends the ray before it.
  EXPECT_FALSE(box->Raycast(Ray({0, 2, 0}, {1, 0, 0}), hit, 8.5f));
  // The box reaches from y = 0 to y = 4, so a ray at y = 5 passes above it.
  EXPECT_FALSE(box->Raycast(Ray({0, 5, 0}, {1, 0, 0}), hit, 100));
  EXPECT_FALSE(box->Raycast(Ray({10, 2, 0}, {1, 0, 0}), hit, 100));  // from inside
  // The sphere of world radius 1, from above.
  ASSERT_TRUE(sphere->Raycast(Ray({10, 5, 0}, {0, -1, 0}), hit, 100));
  EXPECT_NEAR(hit.distance, 4, 1e-5);
  EXPECT_NEAR(hit.normal.y, 1, 1e-5);
  // The capsule lies along z: its cap at z = 3, its side at y = 1.
  ASSERT_TRUE(capsule->Raycast(Ray({10, 0, 10}, {0, 0, -1}), hit, 100));
  EXPECT_NEAR(hit.distance, 7, 1e-4);
  // z = 1.5 is on the straight part of the capsule, which runs from -2 to 2 between the caps.
  // There the surface is at y = 1, 4 below the start. At z = 3.5 the ray is beyond the tip and
  // misses.
  ASSERT_TRUE(capsule->Raycast(Ray({10, 5, 1.5f}, {0, -1, 0}), hit, 100));
  EXPECT_NEAR(hit.distance, 4, 1e-4);
  EXPECT_NEAR(hit.point.z, 1.5f, 1e-4);
  EXPECT_FALSE(capsule->Raycast(Ray({10, 5, 3.5f}, {0, -1, 0}), hit, 100));

  // A turned box: 90 degrees about y puts its long side (z, 3 x 2 = 6) along x.
  o->GetTransform()->SetEulerAngles({0, 90, 0});
  // The centre lies on the axis of the turn and stays at x = 10. With half of 6 on each side, the
  // near face moves to x = 7.
  EXPECT_NEAR(box->bounds().size().x, 6, 1e-4);
  ASSERT_TRUE(box->Raycast(Ray({0, 2, 0}, {1, 0, 0}), hit, 100));
  EXPECT_NEAR(hit.distance, 7, 1e-4);
  // The face that is hit is one of the box's own z faces, so its normal has to be turned into
  // world space to read -x.
  EXPECT_NEAR(hit.normal.x, -1, 1e-4);
}

TEST_F(SceneServicesTest, MaterialsCarryShaderPropertiesAndDieWhenDestroyed) {
  SceneObject* o = Make(R"({"components": [{"type": "Renderer", "fields": {"sortingOrder": 3, "materials": [
    {"shader": "Unlit/Color", "name": "body", "renderQueue": 3000, "keywords": ["GLOW"],
     "properties": {"_Color": [1, 0, 0, 1], "_Cutoff": 0.5}}]}}]})");
  auto* r = o->GetComponent<Renderer>();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->sortingOrder, 3);
  Material* m = r->sharedMaterial();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->shader(), Shader::Find("Unlit/Color"));
  EXPECT_EQ(m->Name(), "body");
  EXPECT_EQ(m->renderQueue, 3000);
  EXPECT_TRUE(m->IsKeywordEnabled("GLOW"));
  EXPECT_EQ(m->color(), Color(1, 0, 0, 1));
  EXPECT_FLOAT_EQ(m->GetFloat("_Cutoff"), 0.5f);
  EXPECT_FALSE(m->HasProperty("_MainTex"));

  // The copy has its own properties and keywords: turning it green and giving it _Mode must leave
  // the source red.
  Material copy(*m);
  copy.SetColor(Color(0, 1, 0, 1));
  copy.SetInt("_Mode", 2);
  copy.DisableKeyword("GLOW");
  EXPECT_EQ(m->color(), Color(1, 0, 0, 1));
  EXPECT_EQ(copy.GetInt("_Mode"), 2);
  EXPECT_FALSE(copy.IsKeywordEnabled("GLOW"));
  EXPECT_EQ(Shader::PropertyName(Shader::PropertyToID("_Mode")), "_Mode");

  Texture2D tex("t", "");
  copy.SetMainTexture(&tex);
  EXPECT_EQ(copy.mainTexture(), &tex);
  // The texture lives on the stack, so Destroy cannot mean freeing its memory. It marks the object
  // as dead, and the material then reports null at once, with no engine step between.
  Object::Destroy(&tex);
  EXPECT_EQ(copy.mainTexture(), nullptr);

  auto made = Material::Create("Hidden/DrawLine");
  Handle<Material> h(made.get());
  // The owner still holds the memory here, yet the handle already tests false: handles follow
  // Destroy, not the end of ownership.
  Object::Destroy(made.get());
  EXPECT_FALSE(h);
  EXPECT_EQ(Shader::Find(""), nullptr);
}

TEST_F(SceneServicesTest, AudioRecordsOneShotsAndReadsWaveLengths) {
  // The record is shared by the whole process, so the counts checked below need a clean start.
  AudioPlayer::Clear();
  // 16-bit mono at 8000 Hz: 16000 bytes a second; 4000 bytes of samples.
  std::string wav = "RIFF____WAVEfmt ";
  // Appends the low n bytes of v, lowest first, which is the byte order of a WAVE file.
  auto le = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) wav.push_back(char((v >> (8 * i)) & 0xff));
  };
  // In order: size of the format chunk, PCM, one channel, samples a second, bytes a second, bytes
  // in a sample frame, bits in a sample. The comma operator runs the calls from left to right,
  // which keeps the fields in place.
  le(16, 4), le(1, 2), le(1, 2), le(8000, 4), le(16000, 4), le(2, 2), le(16, 2);
  wav += "data";
  le(4000, 4);
  wav.append(4000, '\0');
  AudioClip clip("hit", wav);
  EXPECT_FLOAT_EQ(clip.length(), 0.25f);
  EXPECT_EQ(clip.frequency(), 8000);
  EXPECT_EQ(clip.channels(), 1);
  // A header claiming more samples than the file holds counts what is there.
  std::string cut = wav.substr(0, wav.size() - 2000);
  // 2000 of the claimed 4000 bytes are left, and 2000 / 16000 is 0.125 s.
  EXPECT_FLOAT_EQ(AudioClip("cut", cut).length(), 0.125f);
  // Data that is no WAVE file gives a clip of length 0, not an error.
  EXPECT_EQ(AudioClip("mp3", "ID3....").length(), 0.0f);

  // Moves to frame 1, which the first record must carry.
  engine.Step(0.1);
  AudioSource::PlayClipAtPoint(&clip, {1, 2, 3}, 0.5f);
  // A null clip is accepted and leaves no record, which is why only two are expected below.
  AudioSource::PlayClipAtPoint(nullptr, {1, 2, 3});
  SceneObject* o = Make(R"({"position": [4, 0, 0], "components": [{"type": "AudioSource", "fields": {"volume": 0.8}}]})");
  auto* source = o->GetComponent<AudioSource>();
  source->clip = &clip;
  source->Play();
  EXPECT_TRUE(source->isPlaying());
  // The clip lasts 0.25 s: still playing at 0.2 s, over at 0.4 s.
  engine.Step(0.2);
  EXPECT_TRUE(source->isPlaying());
  engine.Step(0.2);
  EXPECT_FALSE(source->isPlaying());

  auto played = AudioPlayer::Recorded();
  ASSERT_EQ(played.size(), 2u);
  EXPECT_EQ(played[0].clip, "hit");
  EXPECT_EQ(played[0].position, Vector3(1, 2, 3));
  EXPECT_FLOAT_EQ(played[0].volume, 0.5f);
  EXPECT_EQ(played[0].frame, 1);
  EXPECT_TRUE(played[0].oneShot);
  EXPECT_EQ(played[1].position, Vector3(4, 0, 0));
  EXPECT_FALSE(played[1].oneShot);

  // The list stops growing at kMaxRecorded, but the total goes on: the 2 plays above and
  // kMaxRecorded + 5 here make kMaxRecorded + 7.
  for (size_t i = 0; i < AudioPlayer::kMaxRecorded + 5; ++i) source->PlayOneShot(&clip);
  EXPECT_EQ(AudioPlayer::Recorded().size(), AudioPlayer::kMaxRecorded);
  EXPECT_EQ(AudioPlayer::TotalPlayed(), int64_t(AudioPlayer::kMaxRecorded + 7));
  AudioPlayer::Clear();
}

}  // namespace
}  // namespace corvid
