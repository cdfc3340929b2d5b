#include <gtest/gtest.h>

#include "platform/core/Log.h"
#include "platform/scene/SceneLoader.h"
#include "platform/ui/ActiveSwitch.h"
#include "platform/ui/Button.h"
#include "tests/support/HeadlessEngine.h"

using namespace engine;

class ActiveSwitchTest : public HeadlessEngineTest {};

TEST_F(ActiveSwitchTest, ButtonsOpenCloseAndFlipAHiddenPanel) {
  SceneLoader::LoadScene(engine.GetScene(), SceneLoader::Json::parse(R"({"objects": [
    {"name": "Panel", "active": false, "components": [{"type": "ActiveSwitch"}]},
    {"name": "Open", "components": [{"type": "Button", "onClick": [{"ref": "Panel", "message": "SetActive", "argument": 1}]}]},
    {"name": "Close", "components": [{"type": "Button", "onClick": [{"ref": "Panel", "message": "SetActive"}]}]},
    {"name": "Flip", "components": [{"type": "Button", "onClick": [{"ref": "Panel", "message": "ToggleActive"}]}]}
  ]})"),
                         "switch test");
  GameObject* panel = engine.GetScene().FindPath("Panel");
  auto click = [&](const char* name) { engine.GetScene().FindPath(name)->GetComponent<Button>()->Click(); };

  click("Open");
  EXPECT_TRUE(panel->activeSelf());
  click("Open");
  EXPECT_TRUE(panel->activeSelf());
  click("Close");
  EXPECT_FALSE(panel->activeSelf());
  click("Flip");
  EXPECT_TRUE(panel->activeSelf());
  click("Flip");
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_FALSE(Log::HasErrors());
}

TEST_F(ActiveSwitchTest, OtherMessagesAreNotItsOwn) {
  auto panel = GameObject::Create("Panel");
  panel->AddComponent<ActiveSwitch>();
  panel->SendMessage("Hide", 0);
  EXPECT_TRUE(panel->activeSelf());
  EXPECT_TRUE(Log::Contains("SendMessage Hide has no receiver on Panel", Log::Level::Error));
}
