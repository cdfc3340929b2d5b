#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldReader.h"
#include "platform/scene/Resources.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SceneLoader.h"
#include "tests/support/HeadlessEngine.h"

using namespace engine;
using Json = nlohmann::ordered_json;

namespace {
class Health : public Behaviour<Health> {
 public:
  int health = 3;
  GameObjectPtr target;
  // Shared by all copies and kept from one test to the next, so a test that reads it must set it
  // to zero first.
  static inline int destroyedCount = 0;
  // The return value says whether the message was understood. Any method but "TakeDamage" gives
  // false, which is what makes `SendMessage` log that there is no receiver.
  bool HandleMessage(const std::string& method, int argument) override {
    if (method != "TakeDamage") return false;
    health -= argument;
    return true;
  }
  void ReadFields(FieldReader& f) override {
    f.Read("health", health);
    f.ReadObject("target", target);
  }
  void OnDestroy() override { ++destroyedCount; }
};
REGISTER_COMPONENT(Health);

class SceneTest : public HeadlessEngineTest {};
}  // namespace

TEST_F(SceneTest, DestructionIsDeferredToTheEndOfTheFrameOrItsDelay) {
  auto now = GameObject::Create("Now");
  auto later = GameObject::Create("Later");
  auto child = GameObject::Create("Child", now.get());
  // `now` gets no delay and goes at the end of the next frame. `later` waits half a second, which
  // is 30 frames at 60 a second: 29 frames are 0.483 s and leave it alive, and the 30th reaches
  // 0.5 s.
  Destroy(now);
  Destroy(later, 0.5f);
  EXPECT_TRUE(Exists(now)) << "still there until the frame ends";
  engine.Frame(1 / 60.f);
  EXPECT_FALSE(Exists(now));
  EXPECT_FALSE(Exists(child)) << "children go with their parent";
  EXPECT_TRUE(Exists(later));
  Frames(28);  // 29/60 s
  EXPECT_TRUE(Exists(later));
  Frames(1);
  EXPECT_FALSE(Exists(later));
  EXPECT_EQ(GameObject::Find("Now"), nullptr);
  // An empty pointer counts as an object that does not exist, so callers need no null check of
  // their own.
  EXPECT_FALSE(Exists(GameObjectPtr{}));
}

TEST_F(SceneTest, DestroyingTwiceIsHarmless) {
  auto object = GameObject::Create("Twice");
  object->AddComponent<Health>();
  Health::destroyedCount = 0;
  Destroy(object);
  // The second delay of 0.2 s is 12 frames, well within the 30 that follow. If the object were
  // destroyed again when it ran out, the counter would show 2.
  Destroy(object, 0.2f);
  Frames(30);
  EXPECT_EQ(Health::destroyedCount, 1);
}

TEST_F(SceneTest, FindByNameSkipsInactiveObjects) {
  auto panel = GameObject::Create("Panel");
  auto hidden = GameObject::Create("Hidden", panel.get());
  auto shown = GameObject::Create("Target", panel.get());
  auto deeper = GameObject::Create("Target", hidden.get());
  hidden->SetActive(false);
  // The other Target comes earlier in the hierarchy, but its parent is switched off, so the search
  // passes it by.
  EXPECT_EQ(GameObject::Find("Target"), shown);
  shown->SetActive(false);
  EXPECT_EQ(GameObject::Find("Target"), nullptr) << "an active object under an inactive parent is not found";
  // `deeper` was never switched off itself. Turning its parent back on is enough to make it
  // findable again.
  hidden->SetActive(true);
  EXPECT_EQ(GameObject::Find("Target"), deeper);
  EXPECT_EQ(panel->FindChild("Hidden/Target"), deeper.get()) << "paths find inactive ones too";
  EXPECT_EQ(engine.GetScene().FindPath("Panel/Hidden/Target"), deeper.get());
  EXPECT_EQ(panel->FindChild("Hidden/Nothing"), nullptr);
}

TEST_F(SceneTest, FindTakesTheWholeNameAndTheFirstInHierarchyOrder) {
  // The menu's names have dots in them; a dot is part of the name, a slash is no path.
  auto ballGame = GameObject::Create("BallGame");
  auto userInfo = GameObject::Create("UserInfo", ballGame.get());
  auto saveInPanel = GameObject::Create("SaveButton", userInfo.get());
  // Nothing in the test keeps a pointer to this Panel. It stays alive because its parent holds it,
  // and is reached further down through `deep`.
  auto deep = GameObject::Create("UserInfo.SaveButton", GameObject::Create("Panel", userInfo.get()).get());
  auto laterRoot = GameObject::Create("UserInfo.SaveButton");

  EXPECT_EQ(GameObject::Find("UserInfo.SaveButton"), deep) << "depth first: an earlier subtree before a later root";
  EXPECT_EQ(GameObject::Find("UserInfo/SaveButton"), nullptr);
  EXPECT_EQ(GameObject::Find("SaveButton"), saveInPanel);
  // Near misses: the start of the name, other letter case, a space too many and no name at all.
  // None of them may match, so names are compared whole and exactly.
  for (const char* near : {"UserInfo.", "userinfo.savebutton", "UserInfo.SaveButton ", ""})
    EXPECT_EQ(GameObject::Find(near), nullptr) << '"' << near << '"';

  // Switches off the Panel between UserInfo and `deep`, which hides `deep` and leaves the root of
  // the same name as the first match.
  deep->Parent()->SetActive(false);
  EXPECT_EQ(GameObject::Find("UserInfo.SaveButton"), laterRoot) << "the first one active in the hierarchy";
  ballGame->SetActive(false);
  EXPECT_EQ(GameObject::Find("SaveButton"), nullptr);
}

TEST_F(SceneTest, FindChildFollowsAPathOfDirectChildrenActiveOrNot) {
  auto menu = GameObject::Create("MainMenuPanel");
  auto hiddenHeader = GameObject::Create("Header", menu.get());
  auto name = GameObject::Create("UsernamePanel", hiddenHeader.get());
  auto shownHeader = GameObject::Create("Header", menu.get());
  // An active object that fits the path by name, but under the second Header. The lookup commits
  // to the first Header and does not go on to this one.
  GameObject::Create("UsernamePanel", shownHeader.get());
  hiddenHeader->SetActive(false);
  name->SetActive(false);
  menu->SetActive(false);

  EXPECT_EQ(menu->FindChild("Header/UsernamePanel"), name.get()) << "the first child of each name, inactive or not";
  EXPECT_EQ(menu->FindChild("Header"), hiddenHeader.get());
  EXPECT_EQ(menu->FindChild("UsernamePanel"), nullptr) << "a path from the object, not a search below it";
  EXPECT_EQ(menu->FindChild("MainMenuPanel/Header"), nullptr) << "the path starts under the object";
  EXPECT_EQ(menu->FindChild(""), nullptr);
  // Searching by name looks at active objects only, and the whole menu is off, so neither of the
  // two is found.
  EXPECT_EQ(GameObject::Find("UsernamePanel"), nullptr);
}

TEST_F(SceneTest, TagLookupsSkipInactiveObjects) {
  auto a = GameObject::Create("A");
  auto b = GameObject::Create("B");
  auto c = GameObject::Create("C");
  a->tag = b->tag = c->tag = "Ball";
  b->SetActive(false);
  EXPECT_EQ(GameObject::FindWithTag("Ball"), a);
  // `b` has the tag but is switched off. The result keeps the order in which the others were
  // created.
  EXPECT_EQ(GameObject::FindGameObjectsWithTag("Ball"), (std::vector<GameObjectPtr>{a, c}));
}

TEST_F(SceneTest, WorldTransformFollowsParents) {
  auto area = GameObject::Create("Area");
  area->localPosition = {1, 2, 0};
  area->localScale = {2, 2, 1};
  auto block = GameObject::Create("Block", area.get());
  block->localPosition = {0.5f, -1, 0};
  // The local position is scaled by the parent and then moved: 1 + 2 * 0.5 = 2 and 2 + 2 * -1 = 0.
  EXPECT_EQ(block->Position(), Vector3(2, 0, 0));
  EXPECT_EQ(block->LossyScale(), Vector3(2, 2, 1));
  block->SetPosition({3, 3, 0});
  // Setting a world position works the sum backwards: (3 - 1) / 2 = 1 and (3 - 2) / 2 = 0.5.
  EXPECT_EQ(block->localPosition, Vector3(1, 0.5f, 0));
  // With true the object keeps its place in the world, so its local position has to be worked out
  // anew for having no parent.
  block->SetParent(nullptr, true);
  EXPECT_EQ(block->Position(), Vector3(3, 3, 0));
}

TEST_F(SceneTest, TemplatesAreCopiedWithChildrenAndComponents) {
  Json description = Json::parse(R"({
    "name": "Block", "tag": "Block", "scale": [0.4, 0.4, 1],
    "components": [{"type": "Health", "health": 12}],
    "children": [{"name": "Text"}, {"name": "Image", "active": false}]
  })");
  GameObjectPtr prototype = SceneLoader::BuildTemplate(description, "test");
  auto parent = GameObject::Create("Board");
  auto copy = Instantiate(prototype, parent.get());
  ASSERT_NE(copy, prototype);
  EXPECT_EQ(copy->Parent(), parent.get());
  EXPECT_EQ(copy->tag, "Block");
  EXPECT_EQ(copy->localScale, Vector3(0.4f, 0.4f, 1));
  ASSERT_EQ(copy->ChildCount(), 2);
  EXPECT_EQ(copy->GetChild(1)->name, "Image");
  EXPECT_FALSE(copy->GetChild(1)->activeSelf());
  ASSERT_NE(copy->GetComponent<Health>(), nullptr);
  EXPECT_EQ(copy->GetComponent<Health>()->health, 12);
  // The copy has a component and an ID of its own. With a shared component, damage to one block
  // would change the template and all its copies.
  EXPECT_NE(copy->GetComponent<Health>(), prototype->GetComponent<Health>());
  EXPECT_NE(copy->GetInstanceID(), prototype->GetInstanceID());

  // Changes to the template show in later copies, not in earlier ones.
  prototype->GetComponent<Health>()->health = 5;
  EXPECT_EQ(Instantiate(prototype, parent.get())->GetComponent<Health>()->health, 5);
  EXPECT_EQ(copy->GetComponent<Health>()->health, 12);

  auto placed = Instantiate(prototype, Vector3{1, 1, 0}, parent.get());
  EXPECT_EQ(placed->Position(), Vector3(1, 1, 0));
}

// `Health` does not read "enabled" in its own `ReadFields`, so the key has to work for a component
// without any code of its own.
TEST_F(SceneTest, ComponentMayStartDisabledInData) {
  Json description = Json::parse(R"({"components": [{"type": "Health", "enabled": false}]})");
  auto copy = Instantiate(SceneLoader::BuildTemplate(description, "test"));
  auto* health = copy->GetComponent<Health>();
  EXPECT_FALSE(health->enabled());
  EXPECT_FALSE(health->IsActiveAndEnabled());
  health->SetEnabled(true);
  EXPECT_TRUE(health->IsActiveAndEnabled());
}

TEST_F(SceneTest, MessagesReachTheHandlerAndAMissingOneIsLogged) {
  auto block = GameObject::Create("Block");
  auto* health = block->AddComponent<Health>();
  block->SendMessage("TakeDamage", 2);
  EXPECT_EQ(health->health, 1);
  // `Health` does not know "Heal". The message is dropped with an error in the log, and the caller
  // carries on without an exception.
  block->SendMessage("Heal", 1);
  EXPECT_TRUE(Log::Contains("SendMessage Heal has no receiver on Block", Log::Level::Error));
}

TEST_F(SceneTest, SceneDataResolvesReferencesAcrossTheWholeScene) {
  Json scene = Json::parse(R"({"objects": [
    {"name": "First", "components": [{"type": "Health", "target": {"ref": "Second/Inner"}}]},
    {"name": "Second", "children": [{"name": "Inner", "active": false}]}
  ]})");
  SceneLoader::LoadScene(engine.GetScene(), scene, "test");
  auto first = engine.GetScene().FindPath("First");
  ASSERT_NE(first, nullptr);
  // First stands before Second in the file, so its reference can only be resolved once all objects
  // are built. Inner is inactive, which does not stop a reference from finding it.
  EXPECT_EQ(first->GetComponent<Health>()->target.get(), engine.GetScene().FindPath("Second/Inner"));
}

TEST_F(SceneTest, BrokenSceneDataNamesTheProblem) {
  struct Case {
    const char* json;
    const char* message;
  };
  const Case cases[] = {
      {R"({"objects": [{"name": "X", "components": [{"type": "Nope"}]}]})", "unknown component type \"Nope\""},
      {R"({"objects": [{"name": "X", "components": [{"type": "Health", "health": "many"}]}]})",
       "field \"health\" must be a whole number"},
      {R"({"objects": [{"name": "X", "components": [{"type": "Health", "target": {"ref": "Y"}}]}]})",
       "names \"Y\", which does not exist"},
      {R"({"things": []})", "a scene is"},
  };
  for (const auto& c : cases) {
    // Each case loads into a scene of its own, so what a broken document does cannot touch the
    // engine's scene or the next case.
    Scene scratch;
    try {
      SceneLoader::LoadScene(scratch, Json::parse(c.json), "broken.json");
      ADD_FAILURE() << "loaded: " << c.json;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("broken.json"), std::string::npos) << e.what();
    }
  }
  // Makes the engine's scene the current one again after the scratch scenes, so that later lookups
  // and new objects go there.
  Scene::SetCurrent(&engine.GetScene());
}

TEST_F(SceneTest, TemplatesMayNotReferToOtherObjects) {
  Json description = Json::parse(R"({"components": [{"type": "Health", "target": {"ref": "Elsewhere"}}]})");
  EXPECT_THROW(SceneLoader::BuildTemplate(description, "Prefabs/Bad"), std::runtime_error);
}

TEST_F(SceneTest, ResourcePathsStayInsideTheContentFolder) {
  // The paths try to leave by going up, by starting at the root of the disk and by going down one
  // folder and up two. With the suffixes ".txt" and "" they can name files as they stand or as
  // text files, so they must be refused for where they lead.
  for (const char* path : {"../CMakeLists", "/etc/passwd", "Levels/../../CMakeLists", ""})
    EXPECT_FALSE(Resources::Locate(path, {".txt", ""}).has_value()) << path;
  EXPECT_FALSE(Resources::LoadText("No/Such/Text").has_value());
  EXPECT_TRUE(Log::Contains("Text resource not found: \"No/Such/Text\"", Log::Level::Error));
}

namespace {
// Tries to hang new things on its object while that object is being destroyed.
class Clinger : public Behaviour<Clinger> {
 public:
  // Runs in the middle of the destruction, when the object is still there to be reached but may no
  // longer take anything new.
  void OnDestroy() override {
    GameObject::Create("Late child", gameObject());
    gameObject()->AddComponent<Health>();
  }
};
}  // namespace

TEST_F(SceneTest, NothingCanBeAddedToAnObjectBeingDestroyed) {
  auto parent = GameObject::Create("Parent");
  auto child = GameObject::Create("Child", parent.get());
  child->AddComponent<Clinger>();
  Destroy(parent);
  Frames(3);
  EXPECT_FALSE(Exists(child));
  EXPECT_EQ(GameObject::Find("Late child"), nullptr);
  EXPECT_TRUE(Log::Contains("which is being destroyed", Log::Level::Error));
  // The object is gone from the scene, but the test's own pointer keeps its memory valid, so it
  // can still be offered as a parent and must be turned down.
  EXPECT_THROW(GameObject::Create("After", parent.get()), std::logic_error);
}

TEST_F(SceneTest, ObjectInTheSceneCannotMoveUnderADetachedOne) {
  auto holder = GameObject::CreateDetached("Holder");
  auto object = GameObject::Create("Object");
  object->AddComponent<Health>();
  // The refusal must come before anything is changed: the object is still a root afterwards, and
  // the frame at the end runs with it in place.
  EXPECT_THROW(object->SetParent(holder.get()), std::logic_error);
  EXPECT_THROW(GameObject::Create("Copy", holder.get()), std::logic_error);
  EXPECT_EQ(object->Parent(), nullptr);
  Frames(1);
}

TEST_F(SceneTest, TemplateBuiltFromItselfIsRefused) {
  // The process number in the name keeps test runs going on at the same time out of each other's
  // folders.
  auto folder = std::filesystem::temp_directory_path() / ("templates-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "Prefabs");
  // The unnamed stream closes at the end of the statement, so the file is fully written before the
  // template is loaded.
  std::ofstream(folder / "Prefabs/Loop.json") << R"({"template": "Prefabs/Loop"})";
  auto saved = Resources::Root();
  Resources::SetRoot(folder);
  EXPECT_EQ(Resources::LoadTemplate("Prefabs/Loop"), nullptr);
  EXPECT_TRUE(Log::Contains("\"Prefabs/Loop\" is built from itself", Log::Level::Error));
  Resources::SetRoot(saved);
  std::filesystem::remove_all(folder);
}

TEST_F(SceneTest, AFileParsedAheadLoadsAsTheSameFileReadAtItsLoading) {
  auto folder = std::filesystem::temp_directory_path() / ("ahead-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "Scenes");
  const auto write = [&](const std::string& name, const std::string& text) { std::ofstream(folder / name) << text; };
  write("Scenes/Panel.json", R"({"name": "Panel", "children": [{"include": "Scenes/Inner"}, {"include": "Scenes/Inner"}]})");
  write("Scenes/Inner.json", R"({"name": "Inner", "components": [{"type": "Health", "target": {"ref": "Outside"}}]})");
  write("Scenes/Loop.json", R"({"name": "Loop", "children": [{"include": "Scenes/Loop"}]})");
  write("Scenes/Broken.json", R"({"name": "Broken", )");
  write("Scenes/Nested.json", R"({"objects": [{"name": "Root", "children": [{"include": "Scenes/Panel"}]},
                                              {"name": "Outside"}]})");
  write("Scenes/Loops.json", R"({"objects": [{"include": "Scenes/Loop"}]})");
  write("Scenes/IncludesBroken.json", R"({"objects": [{"name": "A"}, {"include": "Scenes/Broken"}]})");
  write("Scenes/IncludesMissing.json", R"({"objects": [{"include": "Scenes/Missing"}]})");
  write("Scenes/NotJson.json", "objects");
  auto saved = Resources::Root();
  Resources::SetRoot(folder);
  // What a load of the file built (every object's path and components) or the error it met.
  const auto load = [&](const std::string& name, bool ahead) {
    if (ahead) SceneLoader::ParseAhead(folder / name);
    Scene scratch;
    std::string built;
    try {
      SceneLoader::LoadScene(scratch, folder / name);
    } catch (const std::runtime_error& e) {
      return std::string("error: ") + e.what();
    }
    std::function<void(const GameObject&)> walk = [&](const GameObject& o) {
      built += o.Path() + " " + std::to_string(o.Components().size()) + "\n";
      for (const auto& child : o.Children()) walk(*child);
    };
    for (const auto& root : scratch.Roots()) walk(*root);
    return built;
  };
  for (const char* name : {"Scenes/Nested.json", "Scenes/Loops.json", "Scenes/IncludesBroken.json",
                           "Scenes/IncludesMissing.json", "Scenes/NotJson.json", "Scenes/Absent.json"}) {
    const std::string now = load(name, false);
    EXPECT_EQ(load(name, true), now) << name;
    EXPECT_EQ(load(name, true), now) << name << ", parsed ahead a second time";
  }
  EXPECT_NE(load("Scenes/Nested.json", true).find("Root/Panel/Inner 1"), std::string::npos);
  Scene::SetCurrent(&engine.GetScene());
  Resources::SetRoot(saved);
  std::filesystem::remove_all(folder);
}

TEST_F(SceneTest, IncludedFilesBuildInPlaceAndShareReferencesWithTheScene) {
  auto folder = std::filesystem::temp_directory_path() / ("includes-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "Scenes");
  std::ofstream(folder / "Scenes/Panel.json")
      << R"({"name": "Panel", "components": [{"type": "Health", "target": {"ref": "Outside"}}],
             "children": [{"name": "Inner"}]})";
  // This file includes itself. No separate check for loops is expected: the nesting limit ends it,
  // which is why the error looked for below speaks of levels.
  std::ofstream(folder / "Scenes/Loop.json") << R"({"name": "Loop", "children": [{"include": "Scenes/Loop"}]})";
  auto saved = Resources::Root();
  Resources::SetRoot(folder);

  SceneLoader::LoadScene(engine.GetScene(), Json::parse(R"({"objects": [
    {"name": "Root", "children": [{"include": "Scenes/Panel"}]},
    {"name": "Outside", "components": [{"type": "Health", "target": {"ref": "Root/Panel/Inner"}}]}
  ]})"),
                         "test");
  GameObject* panel = engine.GetScene().FindPath("Root/Panel");
  ASSERT_NE(panel, nullptr);
  // Panel.json names Outside, which is in the scene, and Outside names Inner, which is in
  // Panel.json. Both work only if the included objects join the scene's tree before any reference
  // is resolved, under the path Root/Panel.
  EXPECT_EQ(panel->GetComponent<Health>()->target.get(), engine.GetScene().FindPath("Outside"));
  EXPECT_EQ(engine.GetScene().FindPath("Outside")->GetComponent<Health>()->target.get(), panel->GetChild(0));

  const std::pair<const char*, const char*> broken[] = {
      {R"({"objects": [{"include": "Scenes/Loop"}]})", "levels deep"},
      {R"({"objects": [{"include": "Scenes/Missing"}]})", "\"Scenes/Missing\" not found"},
      {R"({"objects": [{"include": "Scenes/Panel", "name": "X"}]})", "takes no other keys"},
  };
  for (const auto& [json, message] : broken) {
    Scene scratch;
    try {
      SceneLoader::LoadScene(scratch, Json::parse(json), "broken.json");
      ADD_FAILURE() << "loaded: " << json;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
  Scene::SetCurrent(&engine.GetScene());
  // The root goes back before the folder is deleted, so the resources never point at a folder that
  // is gone.
  Resources::SetRoot(saved);
  std::filesystem::remove_all(folder);
}
