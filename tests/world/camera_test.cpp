// Cameras: the virtual-camera registry and its messages, switching and
// blends, noise, the combat camera's framing and offset, role bars, the
// preview camera, and the small camera components.
#include <gtest/gtest.h>

#include "boot/service_hooks.h"
#include "platform/core/process_state.h"
#include "platform/render/camera.h"
#include "platform/core/engine_loop.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/render/texture2d.h"
#include "platform/render/virtual_camera.h"
#include "world/camera_controller.h"
#include "world/camera_manager.h"
#include "world/combat_role.h"
#include "world/local_debug_explore.h"
#include "world/look_at_main_camera.h"
#include "platform/input/input.h"
#include "platform/physics/rigidbody2d.h"
#include "platform/ui/text.h"
#include "world/preview_camera_ctrl.h"
#include "world/world_module.h"

namespace corvid {
namespace {

using Engine::CameraManager;

// Parents the new object before returning it, so a caller can chain AddComponent and the component
// is added to an object that already sits in the hierarchy.
SceneObject* Child(SceneObject* parent, const std::string& name) {
  SceneObject* o = SceneObject::Create(name);
  o->GetTransform()->SetParent(parent->GetTransform());
  return o;
}

// Builds one rig that the tests share: a tagged main camera with its brain, a UI camera, and
// virtual cameras A, B and two called Boss. CameraManager is not started here; each test calls
// Init itself once the rig stands. The pointers are plain observers, and nothing in the fixture
// deletes through them.
class Cameras : public ::testing::Test {
 protected:
  void SetUp() override {
    rig = SceneObject::Create("CameraRig");
    main = Child(rig, "Main Camera");
    main->SetTag("MainCamera");
    main->AddComponent<Camera>();
    brain = main->AddComponent<CameraBrain>();
    ui = Child(rig, "Camera2D")->AddComponent<Camera>();
    a = Child(rig, "A")->AddComponent<VirtualCamera>();
    b = Child(rig, "B")->AddComponent<VirtualCamera>();
    // Two children share a name and the first is inactive, so Init has to look into inactive
    // objects and also meet a duplicate.
    SceneObject* hidden = Child(rig, "Boss");
    hidden->AddComponent<VirtualCamera>();
    hidden->SetActive(false);
    SceneObject* boss2 = Child(rig, "Boss");
    boss2->AddComponent<VirtualCamera>();
    // A starts at the active priority while the others keep their default, which makes it the
    // active camera before any switch is asked for.
    a->m_Priority = CameraManager::ACTIVE_CAM_PRIORITY;
  }
  // The manager's state is static and would carry over into the next test. It is emptied while the
  // engine member still exists. A test that has already called Shutdown makes this a second call,
  // which must do no harm.
  void TearDown() override { CameraManager::Shutdown(); }

  EngineLoop engine;
  SceneObject* rig;
  SceneObject* main;
  CameraBrain* brain;
  Camera* ui;
  VirtualCamera* a;
  VirtualCamera* b;
};

TEST_F(Cameras, InitRegistersTheRigsCamerasAndRefusesADuplicateName) {
  // Capturing starts before Init because the duplicate is reported during Init itself.
  LogCapture log;
  CameraManager::Init();
  EXPECT_EQ(CameraManager::MainCamera(), main->GetComponent<Camera>());
  EXPECT_EQ(CameraManager::UICamera(), ui);
  EXPECT_EQ(CameraManager::GetVirtualCamera("A"), a);
  // The inactive Boss comes first in the hierarchy and keeps the name.
  EXPECT_FALSE(CameraManager::GetVirtualCamera("Boss")->GetSceneObject()->ActiveSelf());
  // Compares the whole list of errors, so one message too many fails as surely as a missing one.
  EXPECT_EQ(log.Texts(LogLevel::Error), std::vector<std::string>{"虚拟相机(Boss)已存在"});
  CameraManager::UnRegisterVirtualCamera("Nobody");
  EXPECT_TRUE(log.Contains("虚拟相机(Nobody)不存在"));
  EXPECT_EQ(CameraManager::DefaultVirtualCamera(), nullptr);
  // The default camera is found by the name it is registered under, not by its object's name: b's
  // object is called B.
  CameraManager::RegisterVirtualCamera("Default", b);
  EXPECT_EQ(CameraManager::DefaultVirtualCamera(), b);
  CameraManager::Shutdown();
  EXPECT_EQ(CameraManager::MainCamera(), nullptr);
  EXPECT_TRUE(CameraManager::Registry().empty());
}

TEST_F(Cameras, SwitchingSetsPrioritiesAndTheBrainBlends) {
  CameraManager::Init();
  a->GetTransform()->SetPosition({0, 0, -10});
  b->GetTransform()->SetPosition({10, 0, -10});
  engine.Step(0.1);
  EXPECT_EQ(CameraManager::ActiveVirtualCamera(), a);
  EXPECT_EQ(main->GetTransform()->Position(), Vector3(0, 0, -10));

  // A switch only moves priorities, 10 for the old camera and 100 for the new, and sets the blend.
  // The main camera does not move until the brain runs in the next Step.
  CameraManager::SwitchToCamera("B", int(BlendStyle::Linear), 1.0f);
  EXPECT_EQ(a->m_Priority, 10);
  EXPECT_EQ(b->m_Priority, 100);
  engine.Step(0.25);  // the blend starts
  engine.Step(0.25);
  engine.Step(0.25);  // half way
  // The first step after the switch starts the blend at 0 and the next two add 0.25 each. Half of
  // the one second has passed, so x = 0 + (10 - 0) * 0.5 = 5. Two more steps reach 1.0 and x must
  // then be exactly 10.
  EXPECT_TRUE(Approximately(main->GetTransform()->Position(), Vector3(5, 0, -10), 1e-4f));
  EXPECT_TRUE(brain->IsBlending());
  engine.Step(0.25);
  engine.Step(0.25);
  EXPECT_EQ(main->GetTransform()->Position(), Vector3(10, 0, -10));

  // Already active: the blend settings stay as they were.
  CameraManager::SwitchToCamera("B", int(BlendStyle::Cut), 9.0f);
  EXPECT_EQ(brain->m_DefaultBlend, (CameraBlendDefinition{BlendStyle::Linear, 1.0f}));

  // With a cut, a single step has to carry the main camera the whole 10 units back.
  CameraManager::SwitchToCamera("A", int(BlendStyle::Cut), 0.0f);
  engine.Step(0.1);
  EXPECT_EQ(a->m_Priority, 100);
  EXPECT_EQ(b->m_Priority, 10);
  EXPECT_EQ(main->GetTransform()->Position(), Vector3(0, 0, -10));

  LogCapture log;
  // An unknown name must be refused before any priority is lowered, otherwise no camera would be
  // left at 100.
  CameraManager::SwitchToCamera("Nowhere", 0, 0);
  EXPECT_EQ(log.Texts(LogLevel::Error), std::vector<std::string>{"无法找到相机(Nowhere)"});
  EXPECT_EQ(a->m_Priority, 100);
}

TEST_F(Cameras, NoiseGainsAndProfile) {
  CameraManager::Init();
  NoisePerlin* noise = a->GetSceneObject()->AddComponent<NoisePerlin>();
  noise->m_NoiseProfile = std::make_shared<NoiseSettings>();
  CameraManager::SetCameraNoise("A", true, 3, 2.5f, 4.0f);
  EXPECT_EQ(noise->m_AmplitudeGain, 2.5f);
  EXPECT_EQ(noise->m_FrequencyGain, 4.0f);
  EXPECT_NE(noise->Offset(0.37), Vector3::zero);
  // Switching noise off drops the profile. Offset without a profile is zero, at the very time that
  // gave a nonzero shake above.
  CameraManager::SetCameraNoise("A", false, 0, 0, 0);
  EXPECT_EQ(noise->m_NoiseProfile, nullptr);
  EXPECT_EQ(noise->Offset(0.37), Vector3::zero);
  CameraManager::SetCameraNoise("B", true, 0, 9, 9);  // no noise component: nothing
  CameraManager::SetCameraNoise("Missing", true, 0, 9, 9);
}

TEST(CameraSlots, InstallFillsTheBootSlots) {
  // The hooks are process-wide, so a copy is put back at the end. The checks use EXPECT, which
  // lets the restoring line run even when one fails.
  ServiceHooks saved = Services();
  InstallWorldModule();
  EXPECT_TRUE(Services().camera_init);
  EXPECT_TRUE(Services().camera_shutdown);
  Services() = saved;
}

// Supplies an engine and a maker of roles. Roles are root objects, so their local position is also
// their world position.
class Combat : public ::testing::Test {
 protected:
  CombatRole* Role(const std::string& name, Vector3 at) {
    SceneObject* o = SceneObject::Create(name);
    o->GetTransform()->SetLocalPosition(at);
    return o->AddComponent<CombatRole>();
  }
  EngineLoop engine;
};

TEST_F(Combat, FramesRolesWithinRangeOfTheMainTarget) {
  SceneObject* rigObject = SceneObject::Create("Rig");
  TargetGroup* group = SceneObject::Create("Group")->AddComponent<TargetGroup>();
  CombatRole* hero = Role("hero", {0, 0, 0});
  // These two positions straddle the limit: a distance of 3 is still in range, 3.01 is not.
  CombatRole* near = Role("near", {3, 0, 0});
  CombatRole* far = Role("far", {3.01f, 0, 0});
  far->cameraRadius = 2;
  auto* controller = rigObject->AddComponent<CameraController>();
  controller->targetGroup = group;
  EXPECT_TRUE(controller->inCameraTargetRange(far)) << "no main target: everyone is in range";
  controller->mainTarget = hero;
  EXPECT_EQ(CameraController::Instance(), controller);

  EXPECT_TRUE(controller->AddTarget(hero, false));
  EXPECT_TRUE(controller->AddTarget(near, false));
  // AddTarget accepts a role that is out of range: it returns true, yet the role joins neither
  // usingTargets nor the group. Only a role added before gives false.
  EXPECT_TRUE(controller->AddTarget(far, true));
  EXPECT_FALSE(controller->AddTarget(near, false));
  EXPECT_EQ(controller->usingTargets.size(), 2u);
  EXPECT_GE(group->FindMember(near->GetTransform()), 0);
  EXPECT_LT(group->FindMember(far->GetTransform()), 0);

  // Membership is worked out again in each frame. At distance 2 the far role enters the group
  // without another AddTarget, bringing its own cameraRadius.
  far->GetTransform()->SetLocalPosition({2, 0, 0});
  engine.Step(1.0 / 30);
  ASSERT_GE(group->FindMember(far->GetTransform()), 0);
  EXPECT_EQ(group->m_Targets[size_t(group->FindMember(far->GetTransform()))].radius, 2.0f);
  // Distance counts on both sides of the main target: -4 is 4 away, so near drops out and hero and
  // far remain.
  near->GetTransform()->SetLocalPosition({-4, 0, 0});
  engine.Step(1.0 / 30);
  EXPECT_LT(group->FindMember(near->GetTransform()), 0);
  EXPECT_EQ(controller->usingTargets.size(), 2u);

  // Overrides the radius of the current members, including the 2 that far brought with it.
  controller->SetTargetRadius(0.5f);
  for (const auto& m : group->m_Targets) EXPECT_EQ(m.radius, 0.5f);
  EXPECT_TRUE(controller->RemoveTarget(far));
  EXPECT_FALSE(controller->RemoveTarget(far));
  EXPECT_LT(group->FindMember(far->GetTransform()), 0);
  controller->Clear();
  EXPECT_TRUE(group->m_Targets.empty());
  EXPECT_FALSE(controller->mainTarget);
  Object::DestroyImmediate(rigObject);
  EXPECT_EQ(CameraController::Instance(), nullptr);
}

TEST_F(Combat, OffsetCoversAFifthOfTheWayPerFrameAt30FpsThenSnaps) {
  SceneObject* cam = SceneObject::Create("CM vcam");
  VirtualCamera* vcam = cam->AddComponent<VirtualCamera>();
  CameraOffset* offset = cam->AddComponent<CameraOffset>();
  SceneObject* rigObject = SceneObject::Create("Rig");
  rigObject->SetActive(false);  // fields first, then Awake takes the extension
  auto* controller = rigObject->AddComponent<CameraController>();
  controller->virtualCamera = vcam;
  rigObject->SetActive(true);
  // The test never hands over the extension; the controller finds it on the virtual camera's
  // object.
  ASSERT_EQ(controller->cameraOffset.Get(), offset);
  controller->SetTargetOffset({0, 2, 0});
  float expected = 0;
  int frames = 0;
  // The limit of 100 frames turns an offset that never settles into a failed check instead of an
  // endless loop.
  while (controller->neddUpdateOffset && frames < 100) {
    const float before = expected;
    engine.Step(1.0 / 30);
    ++frames;
    // On the snapping frame the offset jumps to its target and the easing formula no longer holds.
    // Leaving here keeps the last eased value in expected for the check below.
    if (!controller->neddUpdateOffset) break;
    // Each frame leaves 0.8 of the gap: the offset goes 0.4, 0.72, 0.976 and so on. After 19
    // frames about 0.029 is left, whose square, 0.0008, is the first below 0.001, so the snap
    // comes on the frame after.
    expected = before + (2 - before) * 0.2f;
    ASSERT_NEAR(offset->m_Offset.y, expected, 1e-4f) << "frame " << frames;
  }
  EXPECT_FALSE(controller->neddUpdateOffset);
  EXPECT_EQ(offset->m_Offset, Vector3(0, 2, 0));
  // It snapped once within sqrt(0.001) of the value, not before.
  EXPECT_LE((2 - expected) * (2 - expected), 0.001f);
  EXPECT_GT(frames, 10);
}

TEST(CombatRoleBars, HpViewEasesTowardHp) {
  CombatRole role;
  role.hp = 50;
  role.hpView = 100;
  // The factor is 100 times the time step, held between 0.4 and 0.9, so the bar goes to 100 + (50
  // - 100) * 0.9 = 55.
  role.Step(0.016f);  // factor 1.6 clamped to 0.9
  EXPECT_FLOAT_EQ(role.hpView, 55);
  role.hp = 54;
  role.Step(0.016f);
  EXPECT_FLOAT_EQ(role.hpView, 55) << "one above hp: left as it is";
  role.hp = 0;
  // The raised factor gives 55 + (0 - 55) * 0.4 = 33; even a very short frame moves the bar by a
  // visible part.
  role.Step(0.001f);  // factor 0.1 raised to 0.4
  EXPECT_FLOAT_EQ(role.hpView, 33);
  EXPECT_EQ(role.GetName(), "<NoName>");
}

TEST_F(Combat, RoleNameReachesItsLabel) {
  CombatRole* role = Role("hero", {0, 0, 0});
  Text* label = SceneObject::Create("Label")->AddComponent<Text>();
  role->textName = label;
  role->SetName("勇者");
  EXPECT_EQ(role->GetName(), "勇者");
  EXPECT_EQ(label->text(), "勇者");
  // The role still refers to the label after this, so SetName must notice that it is gone and
  // store the name all the same.
  Object::DestroyImmediate(label->GetSceneObject());
  role->SetName("again");  // no label any more: only the name
  EXPECT_EQ(role->GetName(), "again");
}

TEST_F(Combat, ExploreControllerMovesByTheKeyboardEveryPhysicsStep) {
  // Key states are process-wide. Resetting before and after keeps a held key from leaking into or
  // out of this test.
  ResetProcessState();
  Rigidbody2D* body = SceneObject::Create("Player")->AddComponent<Rigidbody2D>();
  SceneObject* ctl = SceneObject::Create("Explore");
  ctl->SetActive(false);
  auto* explore = ctl->AddComponent<LocalDebugExplore>();
  explore->playerRigidbody = body;
  // Filled while the object is inactive, so that Start finds all four buttons when it wires them.
  for (int i = 0; i < 4; ++i) explore->joystickButtons.emplace_back(SceneObject::Create("B")->AddComponent<PressButton>());
  ctl->SetActive(true);
  engine.Step(0.02);  // Start wires the buttons
  PointerEventData data;
  explore->joystickButtons[3]->OnPointerDown(data);
  EXPECT_EQ(explore->speed, Vector2(1, 0));
  explore->joystickButtons[3]->OnPointerUp(data);
  EXPECT_EQ(explore->speed, Vector2(0, 0));
  // The key is never released, so it counts as held through all five steps.
  Input::FeedKey(KeyCode::UpArrow, true);
  for (int i = 0; i < 5; ++i) engine.Step(0.02);
  EXPECT_EQ(explore->speed, Vector2(0, 1));
  EXPECT_GT(body->position().y, 0.0f);
  // Checks that y is a whole number of moves of 20 * 0.02 = 0.4, without fixing how many physics
  // steps ran. For example 1.6 / 0.4 rounds to 4 and gives 1.6 back, while 1.5 would also round to
  // 4 and miss by 0.1.
  EXPECT_NEAR(body->position().y, 20 * 0.02f * std::round(body->position().y / (20 * 0.02f)), 1e-4f);
  ResetProcessState();
}

TEST_F(Combat, PreviewCameraFollowsItsTargetIntoA512Texture) {
  SceneObject* rigObject = SceneObject::Create("Preview");
  rigObject->SetActive(false);
  SceneObject* camObject = Child(rigObject, "Cam");
  Camera* cam = camObject->AddComponent<Camera>();
  cam->GetTransform()->SetPosition({0, 0, -7});
  auto* preview = rigObject->AddComponent<PreviewCameraCtrl>();
  rigObject->SetActive(true);
  EXPECT_EQ(PreviewCameraCtrl::Instance(), preview);
  // MainCamera was never assigned here: the component picked up the child's camera by itself.
  EXPECT_EQ(preview->MainCamera.Get(), cam);
  RenderTexture* rt = preview->GetPreviewRT();
  ASSERT_NE(rt, nullptr);
  EXPECT_EQ(rt->Width(), 512);
  EXPECT_EQ(rt->Height(), 512);
  EXPECT_EQ(rt->Depth(), 16);
  EXPECT_EQ(cam->targetTexture.Get(), rt);
  SceneObject* target = SceneObject::Create("Hero");
  target->GetTransform()->SetPosition({4, 5, 6});
  preview->SetTarget(target);
  engine.Step(0.1);
  // Only x and y follow the target. The camera keeps its own z of -7, not the target's 6.
  EXPECT_EQ(cam->GetTransform()->Position(), Vector3(4, 5, -7));
  Object::DestroyImmediate(rigObject);
  EXPECT_EQ(PreviewCameraCtrl::Instance(), nullptr);
  // Asking for the same size and depth returns the same texture only if the destroyed preview
  // released it.
  EXPECT_EQ(RenderTexture::GetTemporary(512, 512, 16), rt) << "the texture went back to the pool";
  RenderTexture::ReleaseTemporary(rt);

  // A script that destroys the preview's texture: the preview reads it as
  // none from then on, goes away cleanly, and the pool never hands it out.
  SceneObject* again = SceneObject::Create("Preview again");
  auto* second = again->AddComponent<PreviewCameraCtrl>();
  ASSERT_NE(second->GetPreviewRT(), nullptr);
  const Handle<RenderTexture> taken(second->GetPreviewRT());
  // No Step runs between this and the next check, so the texture must read as gone at once.
  Object::Destroy(taken.Get());
  EXPECT_EQ(second->GetPreviewRT(), nullptr);
  Object::DestroyImmediate(again);
  RenderTexture* fresh = RenderTexture::GetTemporary(512, 512, 16);
  ASSERT_NE(fresh, nullptr);
  // Tests for life and not for a different pointer, since a new texture may be given the old
  // address.
  EXPECT_TRUE(fresh->Alive());
  RenderTexture::ReleaseTemporary(fresh);
}

TEST_F(Combat, BillboardSpinAndForge) {
  SceneObject* board = SceneObject::Create("Board");
  auto* look = board->AddComponent<LookAtMainCamera>();
  EXPECT_FALSE(look->Enabled()) << "no main camera: it switches itself off";

  SceneObject* camObject = SceneObject::Create("Main");
  camObject->SetTag("MainCamera");
  camObject->AddComponent<Camera>();
  camObject->GetTransform()->SetEulerAngles({30, 0, 0});
  // Having switched itself off, the component does not come back when a camera appears; it has to
  // be enabled by hand.
  look->SetEnabled(true);
  auto* spin = SceneObject::Create("Spinner")->AddComponent<Rotate>();
  spin->rotateSpeed = {0, 0, 90};
  engine.Step(0.25);
  // 90 degrees a second for 0.25 seconds is 22.5.
  EXPECT_TRUE(Approximately(spin->angle, Vector3(0, 0, 22.5f)));
  // A pitch of 30 degrees tips the up vector by sin 30 = 0.5 along z, so a board that had not
  // turned would fail.
  EXPECT_TRUE(Approximately(board->GetTransform()->Rotation() * Vector3::up,
                            camObject->GetTransform()->Rotation() * Vector3::up, 1e-4f))
      << "the billboard took the camera's rotation";

  Tilemap* fog = SceneObject::Create("Fog")->AddComponent<Tilemap>();
  // The tile must be there first, or the HasTile check at the end would pass without ClearForge
  // doing anything.
  fog->SetTile({2, 3}, std::make_shared<Tile>());
  auto* forge = board->AddComponent<ExploreForge>();
  forge->tilemap = fog;
  forge->ClearForge({2, 3});
  EXPECT_FALSE(fog->HasTile({2, 3}));
}

}  // namespace
}  // namespace corvid
