// Buttons bound in scene data to messages with a number, a text or an object of the scene.
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneLoader.h"
#include "platform/ui/Button.h"
#include "tests/support/HeadlessEngine.h"
#include "tests/support/TempContentRoot.h"

using namespace engine;
using Json = nlohmann::ordered_json;

namespace {

// Takes every message and keeps what came with it.
class ArgumentLog : public Behaviour<ArgumentLog> {
 public:
  struct Heard {
    std::string method;
    MessageArgument argument;
  };
  std::vector<Heard> heard;
  bool HandleMessage(const std::string& method, const MessageArgument& argument) override {
    heard.push_back({method, argument});
    return true;
  }
};
REGISTER_COMPONENT(ArgumentLog);

// A component written before messages carried anything but numbers.
class NumberLog : public Behaviour<NumberLog> {
 public:
  std::vector<std::pair<std::string, int>> heard;
  bool HandleMessage(const std::string& method, int argument) override {
    heard.push_back({method, argument});
    return true;
  }
};
REGISTER_COMPONENT(NumberLog);

class ClickBindingTest : public HeadlessEngineTest {
 protected:
  // A scene of a receiver "Menu" and a panel "Store" with two tabs, the first of which holds
  // a button bound as `onClick` says.
  static Json StoreScene(const Json& onClick) {
    Json scene = Json::parse(R"({"objects": [
      {"name": "Menu", "components": [{"type": "ArgumentLog"}, {"type": "NumberLog"}]},
      {"name": "Store", "components": [{"type": "ArgumentLog"}], "children": [
        {"name": "Tabs", "children": [{"name": "Balls"}, {"name": "Crystals"}]}]}]})");
    scene["objects"][1]["children"][0]["children"][0]["components"] = Json::array({{{"type", "Button"}, {"onClick", onClick}}});
    return scene;
  }

  void Load(const Json& scene) { SceneLoader::LoadScene(engine.GetScene(), scene, "bindings.json"); }
  GameObject* At(const char* path) { return engine.GetScene().FindPath(path); }
  void Click(const char* path) { At(path)->GetComponent<Button>()->Click(); }
  std::vector<ArgumentLog::Heard>& HeardBy(const char* path) { return At(path)->GetComponent<ArgumentLog>()->heard; }

  // The error of a load that must be refused.
  std::string Refusal(const Json& scene) {
    try {
      Load(scene);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    ADD_FAILURE() << "loaded: " << scene.dump();
    return {};
  }
};

#define EXPECT_MENTIONS(text, fragment) EXPECT_NE(std::string(text).find(fragment), std::string::npos) << (text)

}  // namespace

TEST_F(ClickBindingTest, AClickDeliversNumbersTextsAndObjectsInOrder) {
  Load(StoreScene(Json::parse(R"([
    {"ref": "Menu", "message": "GoHome"},
    {"ref": "Menu", "message": "SetLevel", "argument": -7},
    {"ref": "Menu", "message": "SetRecordToLabel", "argument": "clasic"},
    {"ref": "Store", "message": "SetColor", "argument": {"ref": "Store/Tabs/Balls"}},
    {"ref": "Store", "message": "SetColor", "argument": {"ref": "Store/Tabs/Crystals"}}])")));
  Click("Store/Tabs/Balls");

  GameObject* balls = At("Store/Tabs/Balls");
  GameObject* crystals = At("Store/Tabs/Crystals");
  const auto& menu = HeardBy("Menu");
  ASSERT_EQ(menu.size(), 3u);
  EXPECT_EQ(menu[0].method, "GoHome");
  EXPECT_TRUE(menu[0].argument.IsNumber());
  EXPECT_EQ(menu[0].argument.Number(), 0) << "an argument left out is the number 0";
  EXPECT_EQ(menu[1].argument, MessageArgument(-7));
  EXPECT_EQ(menu[2].argument, MessageArgument("clasic"));
  EXPECT_FALSE(menu[2].argument == MessageArgument("Clasic"));

  const auto& store = HeardBy("Store");
  ASSERT_EQ(store.size(), 2u);
  ASSERT_TRUE(store[0].argument.IsObject());
  EXPECT_EQ(store[0].argument.Object().get(), balls) << "the button's own object";
  EXPECT_EQ(store[1].argument.Object().get(), crystals);
  EXPECT_EQ(store[1].argument.Number(), 0);
  EXPECT_EQ(store[1].argument.Text(), "");
  EXPECT_FALSE(Log::HasErrors());
}

TEST_F(ClickBindingTest, ComponentsThatTakeNumbersHearNumbersOnly) {
  Load(StoreScene(Json::parse(R"([
    {"ref": "Menu", "message": "TakeDamage", "argument": 5},
    {"ref": "Menu", "message": "SetRecordToLabel", "argument": "stars"},
    {"ref": "Menu", "message": "SetColor", "argument": {"ref": "Store"}}])")));
  Click("Store/Tabs/Balls");
  const auto& numbers = At("Menu")->GetComponent<NumberLog>()->heard;
  EXPECT_EQ(numbers, (std::vector<std::pair<std::string, int>>{{"TakeDamage", 5}}));
  EXPECT_EQ(HeardBy("Menu").size(), 3u) << "its neighbour takes all three";

  // Alone on an object, it leaves the others unhandled, which is logged as before.
  auto block = GameObject::Create("Block");
  auto* log = block->AddComponent<NumberLog>();
  block->SendMessage("TakeDamage", 2);
  block->SendMessage("TakeDamage", MessageArgument(3));
  block->SendMessage("SetRecordToLabel", MessageArgument("stars"));
  EXPECT_EQ(log->heard, (std::vector<std::pair<std::string, int>>{{"TakeDamage", 2}, {"TakeDamage", 3}}));
  EXPECT_TRUE(Log::Contains("SendMessage SetRecordToLabel has no receiver on Block", Log::Level::Error));
}

TEST_F(ClickBindingTest, AnObjectDestroyedBeforeTheClickArrivesAsNull) {
  Load(StoreScene(Json::parse(R"([
    {"ref": "Store", "message": "SetColor", "argument": {"ref": "Store/Tabs/Crystals"}}])")));
  engine.GetScene().DestroyImmediate(At("Store/Tabs/Crystals")->shared_from_this());
  Click("Store/Tabs/Balls");
  const auto& store = HeardBy("Store");
  ASSERT_EQ(store.size(), 1u) << "the message is still sent";
  EXPECT_TRUE(store[0].argument.IsObject());
  EXPECT_EQ(store[0].argument.Object(), nullptr);
}

TEST_F(ClickBindingTest, BadArgumentsAreRefusedNamingTheObjectAndTheKey) {
  struct Case {
    const char* what;
    Json argument;
    const char* mentions;
  };
  const Case cases[] = {
      {"a fraction", 1.5, "\"argument\" must be a whole number"},
      {"a number past the bound", 1000001, "from -1000000 to 1000000"},
      {"a number past int's range", 4294967296LL, "from -1000000 to 1000000"},
      {"true", true, "or {\"ref\": \"path\"}"},
      {"null", nullptr, "or {\"ref\": \"path\"}"},
      {"a list", Json::array({1}), "or {\"ref\": \"path\"}"},
      {"a text past its bound", std::string(Button::kMaxTextArgument + 1, 'x'), "a text of at most 256 bytes"},
      {"an object that is not there", {{"ref", "Store/Tabs/Kits"}}, "names \"Store/Tabs/Kits\", which does not exist"},
      {"a path that is not a text", {{"ref", 3}}, "must be {\"ref\": \"path\"}"},
      {"an object without a path", Json::object(), "must be {\"ref\": \"path\"}"},
  };
  for (const auto& c : cases) {
    const auto roots = engine.GetScene().Roots();
    const std::string error =
        Refusal(StoreScene(Json::array({{{"ref", "Menu"}, {"message", "Go"}, {"argument", c.argument}}})));
    EXPECT_MENTIONS(error, "Store/Tabs/Balls: field \"onClick\"") << c.what;
    EXPECT_MENTIONS(error, c.mentions) << c.what;
    EXPECT_EQ(engine.GetScene().Roots(), roots) << c.what << ": a refused load leaves nothing behind";
  }
  // The bounds themselves are fine.
  Load(StoreScene(Json::parse(R"([{"ref": "Menu", "message": "Low", "argument": -1000000},
                                  {"ref": "Menu", "message": "High", "argument": 1000000}])")));
  Json longest = StoreScene(Json::array({{{"ref", "Menu"}, {"message", "Long"},
                                          {"argument", std::string(Button::kMaxTextArgument, 'x')}}}));
  longest["objects"][0]["name"] = "Menu2";
  longest["objects"][1]["name"] = "Store2";
  longest["objects"][1]["children"][0]["children"][0]["components"][0]["onClick"][0]["ref"] = "Menu2";
  Load(longest);
  Click("Store/Tabs/Balls");
  Click("Store2/Tabs/Balls");
  ASSERT_EQ(HeardBy("Menu").size(), 2u);
  EXPECT_EQ(HeardBy("Menu")[0].argument.Number(), -1000000);
  EXPECT_EQ(HeardBy("Menu")[1].argument.Number(), 1000000);
  ASSERT_EQ(HeardBy("Menu2").size(), 1u);
  EXPECT_EQ(HeardBy("Menu2")[0].argument.Text().size(), Button::kMaxTextArgument);
}

// A copy of the store panel (Instantiate of a scene object): the tab calls its own copy of the
// panel with its own copy of the tab; what it called outside the panel it still calls.
TEST_F(ClickBindingTest, ACopiedButtonRefersIntoTheCopyWhereItReferredIntoTheOriginal) {
  Load(StoreScene(Json::parse(R"([
    {"ref": "Store", "message": "SetColor", "argument": {"ref": "Store/Tabs/Balls"}},
    {"ref": "Store", "message": "SetColor", "argument": {"ref": "Menu"}},
    {"ref": "Menu", "message": "SetColor", "argument": {"ref": "Store/Tabs/Crystals"}}])")));
  GameObjectPtr store = At("Store")->shared_from_this();
  GameObjectPtr copy = Instantiate(store);
  GameObject* copiedTab = copy->FindChild("Tabs/Balls");
  ASSERT_NE(copiedTab, nullptr);
  copiedTab->GetComponent<Button>()->Click();

  const auto& copyHeard = copy->GetComponent<ArgumentLog>()->heard;
  ASSERT_EQ(copyHeard.size(), 2u);
  EXPECT_EQ(copyHeard[0].argument.Object().get(), copiedTab);
  EXPECT_EQ(copyHeard[1].argument.Object().get(), At("Menu")) << "outside the copied tree: unchanged";
  EXPECT_TRUE(HeardBy("Store").empty()) << "the original panel hears nothing of the copy";
  const auto& menu = HeardBy("Menu");
  ASSERT_EQ(menu.size(), 1u);
  EXPECT_EQ(menu[0].argument.Object().get(), copy->FindChild("Tabs/Crystals"));

  // The original still calls the original.
  Click("Store/Tabs/Balls");
  ASSERT_EQ(HeardBy("Store").size(), 2u);
  EXPECT_EQ(HeardBy("Store")[0].argument.Object().get(), At("Store/Tabs/Balls"));
  EXPECT_EQ(HeardBy("Menu")[1].argument.Object().get(), At("Store/Tabs/Crystals"));
}

// Templates hold no references (their copies would call the template): a tab from a template
// is bound where the scene places it, and its bindings then name the placed copy.
TEST_F(ClickBindingTest, TemplatesRefuseBindingsAndTheSceneBindsTheirCopies) {
  engine_test::TempContentRoot content;
  content.Write("Prefabs/ClickBindingTab.json", R"({"name": "Tab", "components": [{"type": "Button",
      "onClick": [{"ref": "Store", "message": "SetColor", "argument": {"ref": "Tab"}}]}]})");
  content.Write("Prefabs/ClickBindingPlainTab.json", R"({"name": "Tab", "children": [{"name": "Caption"}]})");
  EXPECT_EQ(Resources::LoadTemplate("Prefabs/ClickBindingTab"), nullptr);
  EXPECT_TRUE(Log::Contains("templates cannot refer to other objects", Log::Level::Error));

  Load(Json::parse(R"({"objects": [
    {"name": "Store", "components": [{"type": "ArgumentLog"}], "children": [
      {"template": "Prefabs/ClickBindingPlainTab", "name": "Balls", "components": [{"type": "Button",
        "onClick": [{"ref": "Store", "message": "SetColor", "argument": {"ref": "Store/Balls/Caption"}}]}]},
      {"template": "Prefabs/ClickBindingPlainTab", "name": "Kits", "components": [{"type": "Button",
        "onClick": [{"ref": "Store", "message": "SetColor", "argument": {"ref": "Store/Kits"}}]}]}]}]})"));
  Click("Store/Balls");
  Click("Store/Kits");
  const auto& store = HeardBy("Store");
  ASSERT_EQ(store.size(), 2u);
  EXPECT_EQ(store[0].argument.Object().get(), At("Store/Balls/Caption"));
  EXPECT_EQ(store[1].argument.Object().get(), At("Store/Kits"));
  EXPECT_NE(At("Store/Balls/Caption"), Resources::LoadTemplate("Prefabs/ClickBindingPlainTab")->FindChild("Caption"));
}
