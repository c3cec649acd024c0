// The scene JSON form: registry fields, nested children, references, errors
// that name the file and the place, and scene loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "platform/app/application.h"
#include "platform/core/component_registry.h"
#include "platform/core/engine_loop.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/scene_object.h"

namespace corvid {
namespace {

// The JSON form gives the number, not the name, so the values matter: 2 in the template has to
// arrive as Release.
enum class Mode { Default = 0, Debug = 1, Release = 2 };

// Has members of the different kinds that the registry can fill, among them two sorts of
// reference: a Handle to an object and a plain pointer to a component. label_at_awake is not
// registered; it keeps what label held when Awake ran.
struct Settings : Component {
  std::string label = "none";
  bool flag = false;
  int count = 0;
  uint8_t small = 0;
  float ratio = 0;
  Mode mode = Mode::Default;
  Vector3 offset;
  std::vector<std::string> names;
  Handle<SceneObject> target;
  Settings* peer = nullptr;
  std::string label_at_awake;
  void Awake() override { label_at_awake = label; }
};

struct Marker : Component {};

// Ties the names used in JSON to the members. SetUp calls it before each test while the registry
// is one shared instance, so registering the same type again has to be harmless.
void RegisterTypes() {
  ComponentRegistry::Instance()
      .Register<Settings>("Settings")
      .Field("label", &Settings::label)
      .Field("flag", &Settings::flag)
      .Field("count", &Settings::count)
      .Field("small", &Settings::small)
      .Field("ratio", &Settings::ratio)
      .Field("mode", &Settings::mode)
      .Field("offset", &Settings::offset)
      .Field("names", &Settings::names)
      .Field("target", &Settings::target)
      .Field("peer", &Settings::peer);
  ComponentRegistry::Instance().Register<Marker>("Marker");
}

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterTypes(); }
  EngineLoop engine;
};

// The two references name the same object in two ways: "target" begins with the root's own name,
// "peer" starts below it. 200 fits an unsigned byte but not a signed one, and "offset" uses the
// object form and leaves out y.
constexpr const char* kTemplate = R"({
  "name": "Root", "tag": "Player", "layer": "UI", "position": [1, 2, 3],
  "components": [{"type": "Settings", "fields": {
      "label": "root", "flag": true, "count": -7, "small": 200, "ratio": 0.5, "mode": 2,
      "offset": {"x": 1, "z": 4}, "names": ["a", "b"], "target": "Root/Arm/Hand",
      "peer": "Arm/Hand"}}],
  "children": [
    {"name": "Arm", "rotation": [0, 90, 0], "active": false,
     "children": [{"name": "Hand", "components": [{"type": "Settings", "fields": {"label": "hand"}},
                                                  {"type": "Marker", "enabled": false}]}]},
    {"name": "Leg"}
  ]
})";

TEST_F(SceneTest, TemplateInstantiatesNestedChildrenWithFieldsAndReferences) {
  auto t = ObjectTemplate::FromJson(kTemplate, "hero.json");
  SceneObject* root = t->Instantiate();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Name(), "Root");
  EXPECT_EQ(root->Tag(), "Player");
  // The layer was given by name; "UI" stands for number 5.
  EXPECT_EQ(root->Layer(), 5);
  EXPECT_EQ(root->GetTransform()->ChildCount(), 2u);
  auto* s = root->GetComponent<Settings>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->label_at_awake, "root");  // fields are set before Awake
  EXPECT_TRUE(s->flag);
  EXPECT_EQ(s->count, -7);
  EXPECT_EQ(s->small, 200);
  EXPECT_FLOAT_EQ(s->ratio, 0.5f);
  EXPECT_EQ(s->mode, Mode::Release);
  EXPECT_FLOAT_EQ(s->offset.z, 4.0f);
  EXPECT_EQ(s->names, (std::vector<std::string>{"a", "b"}));
  Transform* hand = root->GetTransform()->Find("Arm/Hand");
  ASSERT_NE(hand, nullptr);
  EXPECT_EQ(s->target.Get(), hand->GetSceneObject());
  // The path leads to an object, but the member is a component pointer, so it receives the
  // component of the member's own type found there.
  EXPECT_EQ(s->peer, hand->GetSceneObject()->GetComponent<Settings>());
  // The inactive arm keeps its children asleep; the marker stays disabled.
  EXPECT_FALSE(hand->GetSceneObject()->ActiveInHierarchy());
  // Awake has not run under the inactive arm. The field itself is already set, so only the copy
  // made in Awake is still empty.
  EXPECT_EQ(s->peer->label_at_awake, "");
  EXPECT_FALSE(hand->GetSceneObject()->GetComponent<Marker>()->Enabled());
  // Neither the arm nor the hand has an offset of its own, so the arm's turn moves nothing and the
  // hand stays at the root's x of 1.
  EXPECT_NEAR(hand->Position().x, 1.0f, 1e-5);
  // Two copies are independent.
  SceneObject* second = t->Instantiate(root->GetTransform());
  EXPECT_EQ(second->Parent(), root);
  // The paths are resolved again for each copy. The second one stands beneath the first, and its
  // target must still be its own hand.
  EXPECT_NE(second->GetComponent<Settings>()->target.Get(), s->target.Get());
}

// Positions point at the offending value: in {"layer": 40} the value starts at column 11. An
// unknown type is reported at the opening brace of its component, column 30 in the second case.
// The mode 4294967298 is 2^32 + 2; cut to 32 bits it would pass as Release, so the range has to be
// checked before the conversion.
TEST_F(SceneTest, MalformedFormsNameTheFileAndThePlace) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"name": "x",})", "bad.json"},
      {R"({"name": "x", "components": [{"type": "Nope"}]})",
       "bad.json:1:30: components[0]: unknown component type \"Nope\""},
      {R"({"children": [{}, {"components": [{"type": "Settings", "fields": {"count": "3"}}]}]})",
       "bad.json:1:76: children[1].components[0].fields.count: expected an integer"},
      {R"({"components": [{"type": "Settings", "fields": {"colour": 1}}]})",
       "components[0].fields.colour: unknown field \"colour\" of Settings"},
      {R"({"components": [{"type": "Settings", "fields": {"small": 300}}]})", "integer out of range"},
      {R"({"components": [{"type": "Settings", "fields": {"mode": 4294967298}}]})", "fields.mode: integer out of range"},
      {R"({"components": [{"type": "Settings", "fields": {"offset": [1, 2]}}]})",
       "fields.offset: expected an array of 3 numbers"},
      {R"({"components": [{"type": "Settings", "fields": {"target": "Missing/Path"}}]})",
       "bad.json:1:59: components[0].fields.target: no object at \"Missing/Path\""},
      {R"({"layer": 40})", "bad.json:1:11: layer: expected a layer number"},
      {R"({"colour": 1})", "bad.json:1:12: colour: unknown member \"colour\""},
      {R"([1, 2])", "bad.json:1:1: expected an object"},
      {R"({"components": [{"fields": {}}]})", "a component needs a \"type\" string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      auto t = ObjectTemplate::FromJson(c.text, "bad.json");
      // Kept in the same try as the parse, so a case passes whichever of the two steps finds the
      // fault.
      t->Instantiate();
      ADD_FAILURE() << "no error";
    } catch (const SceneFormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
  // Hierarchies deeper than any walk over them should risk are refused.
  std::string deep;
  // Each level adds an object and an array, about 600 in all. That is below the JSON parser's own
  // limit of 1000, so the refusal comes from the scene form's limit on hierarchies.
  for (int i = 0; i < 300; ++i) deep += R"({"children": [)";
  deep += "{}";
  for (int i = 0; i < 300; ++i) deep += "]}";
  EXPECT_THROW(ObjectTemplate::FromJson(deep, "deep.json"), SceneFormatError);
  // Lines count from the start of the text.
  try {
    ObjectTemplate::FromJson("{\n  \"children\": [\n    {\"name\": \"a\"},\n    {\"tag\": 7}\n  ]\n}", "multi.json");
    ADD_FAILURE() << "no error";
  } catch (const SceneFormatError& e) {
    EXPECT_STREQ(e.what(), "multi.json:4:13: children[1].tag: expected a string");
    EXPECT_EQ(e.line, 4);
  }
  // A syntax error names line and column; nothing half-built stays behind.
  try {
    ObjectTemplate::FromJson("{\n  \"name\": \"x\"\n  \"tag\": 1}", "bad.json");
    ADD_FAILURE() << "no error";
  } catch (const SceneFormatError& e) {
    EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(engine.Roots().empty());
}

TEST_F(SceneTest, ScenesLoadFromFilesAndReplaceTheOldObjects) {
  // The process id keeps test runs that go on at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("corvid_scene_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // Each stream is a temporary that closes at the end of its statement, so the files are complete
  // before a scene is loaded.
  std::ofstream(dir / "first.json") << R"({"name": "first", "objects": [
      {"name": "Keeper", "persistent": true, "components": [{"type": "Marker"}]},
      {"name": "Boot", "components": [{"type": "Settings", "fields": {"peer": "Keeper"}}]}]})";
  std::ofstream(dir / "second.json") << R"({"name": "second", "objects": [{"name": "Menu"}]})";
  std::ofstream(dir / "broken.json") << R"({"name": "broken", "objects": [{"name": 3}]})";
  engine.SetSceneFolder(dir.string());
  engine.LoadSceneNow(*Scene::FromFile((dir / "first.json").string()));
  ASSERT_NE(SceneObject::Find("Boot"), nullptr);
  EXPECT_EQ(SceneObject::Find("Boot")->GetComponent<Settings>()->peer, nullptr);  // Keeper has no Settings
  // Only a request: the old objects stay until the step ends. The bare name is looked up as
  // second.json in the folder set above.
  Application::LoadScene("second");
  EXPECT_NE(SceneObject::Find("Boot"), nullptr);  // at the end of the frame
  engine.Step(0.1);
  EXPECT_EQ(SceneObject::Find("Boot"), nullptr);
  // Persistent objects outlive the change of scene; Boot, from the same file, does not.
  EXPECT_NE(SceneObject::Find("Keeper"), nullptr);
  EXPECT_NE(SceneObject::Find("Menu"), nullptr);
  EXPECT_EQ(engine.ActiveSceneName(), "second");
  LogCapture log;
  // Both requests fail within one step, and each is logged by itself. The new scene has to be read
  // before the old one is cleared, or a bad file would take Menu away.
  Application::LoadScene("broken");
  Application::LoadScene("absent");
  engine.Step(0.1);
  EXPECT_TRUE(log.Contains("broken.json:1:41: objects[0].name: expected a string"));
  EXPECT_TRUE(log.Contains("absent.json: cannot open the file"));
  EXPECT_NE(SceneObject::Find("Menu"), nullptr);
  std::filesystem::remove_all(dir);
}

TEST_F(SceneTest, RegistryAddsByNameAndKnowsTypeNames) {
  SceneObject* o = SceneObject::Create("o");
  Component* c = o->AddComponent("Marker");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->TypeName(), "Marker");
  EXPECT_EQ(o->GetComponent("Marker"), c);
  // From code, an unknown name gives null, whereas the same name in a scene form is an error.
  EXPECT_EQ(o->AddComponent("Unknown"), nullptr);
}

// Used by the next test alone, so the name is still unregistered when that test checks for it.
struct LateBuiltIn : Component {};

// The engine layer's root registers its rooms' types as the program starts;
// a registrar added once the registry is in use still takes effect at once.
TEST_F(SceneTest, BuiltInsComeFromTheRootAndALateRegistrarRunsAtOnce) {
  SceneObject* o = SceneObject::Create("o");
  for (const char* type : {"Camera", "Animator", "BoxCollider", "RectTransform", "Rigidbody2D", "AudioSource"})
    EXPECT_NE(o->AddComponent(type), nullptr) << type;
  // The components added above have already put the registry to use, which is what makes the
  // registrar below a late one.
  ASSERT_FALSE(ComponentRegistry::Instance().Has("LateBuiltIn"));
  ComponentRegistry::AddBuiltIns([](ComponentRegistry& r) { r.Register<LateBuiltIn>("LateBuiltIn"); });
  EXPECT_NE(o->AddComponent("LateBuiltIn"), nullptr);
}

}  // namespace
}  // namespace corvid
